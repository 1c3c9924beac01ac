"""Fetches the header of every message of an IMAP folder with Python's
imaplib and discards it: the reference the first check of a folder is
measured against.

  imaplib_headers.py HOST PORT USER PASSWORD
"""

import imaplib
import sys


def main():
    host, port, user, password = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    box = imaplib.IMAP4(host, port, timeout=60)
    box.login(user, password)
    box.select("INBOX")
    _, found = box.uid("SEARCH", "ALL")
    count = len(found[0].split())
    _, fetched = box.uid("FETCH", "1:*", "(BODY.PEEK[HEADER])")
    total = sum(len(part[1]) for part in fetched if isinstance(part, tuple))
    box.logout()
    print(count, total)


if __name__ == "__main__":
    main()
