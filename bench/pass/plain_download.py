"""Downloads every message of a POP3 mailbox and discards it: the reference
the check pass is measured against.

  plain_download.py HOST PORT USER PASSWORD
"""

import poplib
import sys


def main():
    host, port, user, password = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    box = poplib.POP3(host, port, timeout=60)
    box.user(user)
    box.pass_(password)
    count = box.stat()[0]
    total = 0
    for number in range(1, count + 1):
        _, lines, octets = box.retr(number)
        total += octets
    box.quit()
    print(count, total)


if __name__ == "__main__":
    main()
