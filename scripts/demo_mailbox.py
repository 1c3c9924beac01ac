"""The demo's mailbox, working directory and mail viewer.

  demo_mailbox.py prepare ENV_FILE WORKDIR   seed the demo mailbox and write
                                             the program's files in WORKDIR
  demo_mailbox.py watch ENV_FILE             print every mail the SMTP catcher
                                             receives, decoded, until killed

ENV_FILE is the one tests/servers/mail_servers.py wrote. Run with
/usr/bin/python3 (python3-cryptography comes from Debian).
"""

import email
import email.header
import email.policy
import os
import sys
import time
import warnings

USER = "demo"
SENDER = "watcher@example.jp"
DESTINATION = "me@example.jp"
PASSWORD_KEY = b"Qtrvz907kxpw"
PASSWORD_IV = bytes.fromhex("a1b2c3d4e5f60718")


def read_env(path):
    env = {}
    with open(path) as f:
        for line in f:
            key, sep, value = line.rstrip("\n").partition("=")
            if sep:
                env[key] = value
    return env


# --- mails -----------------------------------------------------------------

def encoded_word(text, charset):
    return email.header.Header(text, charset).encode()


def headers(subject, sender, date, charset):
    return (
        "From: %s\r\n"
        "To: %s@example.jp\r\n"
        "Subject: %s\r\n"
        "Date: %s\r\n"
        "Message-ID: <%s@demo.example.jp>\r\n"
        "MIME-Version: 1.0\r\n"
        % (sender, USER, encoded_word(subject, charset), date, abs(hash(subject)))
    ).encode("ascii")


def display(name, address, charset):
    return "%s <%s>" % (encoded_word(name, charset), address)


def plain(subject, name, address, date, body, charset, transfer="7bit"):
    """A single-part text mail in `charset`."""
    raw = body.replace("\n", "\r\n").encode(charset)
    if transfer == "base64":
        import base64
        raw = base64.encodebytes(raw).replace(b"\n", b"\r\n")
    head = headers(subject, display(name, address, charset), date, charset)
    head += ("Content-Type: text/plain; charset=%s\r\n"
             "Content-Transfer-Encoding: %s\r\n\r\n" % (charset, transfer)).encode("ascii")
    return head + raw


def alternative(subject, name, address, date, text, html):
    import base64
    boundary = "==demo-alt=="
    head = headers(subject, display(name, address, "utf-8"), date, "utf-8")
    head += ('Content-Type: multipart/alternative; boundary="%s"\r\n\r\n' % boundary).encode()
    parts = b""
    for subtype, content in (("plain", text), ("html", html)):
        parts += ("--%s\r\nContent-Type: text/%s; charset=utf-8\r\n"
                  "Content-Transfer-Encoding: base64\r\n\r\n" % (boundary, subtype)).encode()
        parts += base64.encodebytes(content.encode("utf-8")).replace(b"\n", b"\r\n")
    return head + parts + ("--%s--\r\n" % boundary).encode()


def with_attachment(subject, name, address, date, text, filename, payload):
    import base64
    boundary = "==demo-mixed=="
    head = headers(subject, display(name, address, "iso-2022-jp"), date, "iso-2022-jp")
    head += ('Content-Type: multipart/mixed; boundary="%s"\r\n\r\n' % boundary).encode()
    body = ("--%s\r\nContent-Type: text/plain; charset=iso-2022-jp\r\n"
            "Content-Transfer-Encoding: 7bit\r\n\r\n" % boundary).encode()
    body += text.replace("\n", "\r\n").encode("iso-2022-jp") + b"\r\n"
    body += ("--%s\r\nContent-Type: application/pdf; name=\"%s\"\r\n"
             "Content-Disposition: attachment; filename=\"%s\"\r\n"
             "Content-Transfer-Encoding: base64\r\n\r\n" % (boundary, filename, filename)).encode()
    body += base64.encodebytes(payload).replace(b"\n", b"\r\n")
    return head + body + ("--%s--\r\n" % boundary).encode()


def demo_mails():
    day = "Mon, 14 Dec 2026 %s +0900"
    return [
        plain("【請求書】12月分のご請求について", "経理部 山田", "yamada@example.co.jp",
              day % "09:02:11",
              "いつもお世話になっております。\n12月分の請求書をお送りします。\n"
              "お支払期限は1月末日です。\n", "iso-2022-jp"),
        plain("来週の打ち合わせについて", "佐藤 花子", "hanako@example.co.jp", day % "09:30:00",
              "お疲れさまです。佐藤です。\n\n来週火曜日 14時から打ち合わせをお願いします。\n"
              "場所は第二会議室です。\n", "shift_jis", "8bit"),
        plain("未承諾広告※年末セール 全品半額", "セール事務局", "sale@ads.example.com",
              day % "10:15:42", "今だけ全品半額！\nこのメールは配信専用です。\n", "utf-8",
              "base64"),
        alternative("週報（第50週）", "田中 一郎", "tanaka@example.co.jp", day % "11:00:05",
                    "今週の作業報告です。\n・画面設計の見直し\n・試験項目の追加\n",
                    "<p>今週の作業報告です。</p><ul><li>画面設計の見直し</li></ul>"),
        with_attachment("資料送付のご案内", "鈴木 次郎", "suzuki@example.co.jp",
                        day % "11:45:30", "先日の資料をお送りします。\nご確認ください。\n",
                        "shiryou.pdf", b"%PDF-1.4\n% demo attachment\n"),
        plain("ランチのお知らせ", "総務 高橋", "takahashi@example.co.jp", day % "12:01:00",
              "本日のランチは社員食堂でカレーです。\n", "iso-2022-jp"),
        plain("Re: 打ち合わせ資料", "佐藤 花子", "hanako@example.co.jp", day % "13:20:10",
              "資料を添付の代わりに本文に記載します。\n  1. 目的\n  2. 日程\n"
              "打ち合わせ前にご一読ください。\n", "iso-2022-jp"),
        plain("未承諾広告※投資セミナーのご案内", "セミナー事務局", "seminar@ads.example.com",
              day % "14:05:00", "無料セミナー開催！\n", "shift_jis", "8bit"),
        plain("サーバーメンテナンスのお知らせ", "情報システム部", "sysadmin@example.co.jp",
              day % "15:00:00", "12月20日 2時から4時までメールサーバーを停止します。\n",
              "utf-8", "base64"),
        plain("Meeting notes", "John Smith", "john@example.com", day % "15:30:00",
              "Notes from today's meeting are in the shared folder.\n", "us-ascii"),
        plain("忘年会の出欠確認", "幹事 伊藤", "ito@example.co.jp", day % "16:10:20",
              "忘年会の出欠を金曜日までにご連絡ください。\n", "euc-jp", "8bit"),
        plain("【請求書】再送のお知らせ", "経理部 山田", "yamada@example.co.jp",
              day % "17:45:00", "先ほどの請求書を再送いたします。\n", "utf-8", "base64"),
    ]


def seed(maildirs):
    box = os.path.join(maildirs, USER, "Maildir")
    for sub in ("", "new", "cur", "tmp"):
        os.makedirs(os.path.join(box, sub), exist_ok=True)
        os.chmod(os.path.join(box, sub), 0o777)
    os.chmod(os.path.join(maildirs, USER), 0o777)
    for i, raw in enumerate(demo_mails()):
        name = "%d.demo_%02d.vestrel" % (int(time.time()), i)
        tmp = os.path.join(box, "tmp", name)
        with open(tmp, "wb") as f:
            f.write(raw)
        os.chmod(tmp, 0o666)
        os.rename(tmp, os.path.join(box, "new", name))
    return len(demo_mails())


# --- the program's files ---------------------------------------------------

def encrypt_password(text):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
        fill = 8 - len(text) % 8
        padded = text + bytes([fill]) * fill
        encryptor = Cipher(algorithms.Blowfish(PASSWORD_KEY), modes.CBC(PASSWORD_IV)).encryptor()
        return encryptor.update(padded) + encryptor.finalize()


def write_program_files(env, workdir):
    sjis = "cp932"
    ini = [
        "[ENV]",
        "SMTP=" + env["VESTREL_SMTP_HOST"],
        "POP3=" + env["VESTREL_POP3_HOST"],
        "ID=" + USER,
        "NAME=デモ",
        "MAIL=" + SENDER,
        "PBS=",
        "SEND1=" + DESTINATION,
        "SEND2=",
        "SEND3=",
        "SEND4=",
        "SEND5=",
        "INTERVAL=1",
        # Both servers over TLS, with the demo's own certificate authority
        # (the program is started trusting it), and SMTP authentication with
        # the catcher's account.
        "POP3PORT=" + env["VESTREL_POP3S_PORT"],
        "POP3SECURITY=SSL/TLS",
        "SMTPPORT=" + env["VESTREL_SMTP_STARTTLS_PORT"],
        "SMTPSECURITY=STARTTLS",
        "SMTPAUTH=1",
        "SMTPAUTHSAME=0",
        "SMTPID=" + env["VESTREL_SMTP_AUTH_USER"],
    ]
    with open(os.path.join(workdir, "Vestrel.ini"), "wb") as f:
        f.write(("\r\n".join(ini) + "\r\n").encode(sjis))
    with open(os.path.join(workdir, "pop3init"), "wb") as f:
        f.write(encrypt_password(env["VESTREL_POP3_PASSWORD"].encode(sjis)))
    with open(os.path.join(workdir, "smtpinit"), "wb") as f:
        f.write(encrypt_password(env["VESTREL_SMTP_AUTH_PASSWORD"].encode(sjis)))
    for name in ("pop3init", "smtpinit"):
        os.chmod(os.path.join(workdir, name), 0o600)
    conditions = [
        ["請求書", "●", "", "", "通知"],
        ["打ち合わせ", "", "", "●", "転送"],
        ["未承諾広告", "●", "", "", "削除"],
    ]
    with open(os.path.join(workdir, "CONDITIONS.txt"), "wb") as f:
        for row in conditions:
            f.write("\t".join(row).encode(sjis) + b"\r\n")


# --- viewer ------------------------------------------------------------------

def show(path):
    with open(path, "rb") as f:
        message = email.message_from_bytes(f.read(), policy=email.policy.default)
    body = message.get_payload(decode=True) or b""
    # The program writes ISO-2022-JP without declaring it.
    text = body.decode("iso-2022-jp", errors="replace").replace("\r\n", "\n").replace("\r", "\n")
    print("=" * 60)
    for name in ("From", "To", "Subject", "Date"):
        print("%-8s %s" % (name + ":", message.get(name, "")))
    print("-" * 60)
    print(text.rstrip("\n"))
    sys.stdout.flush()


def watch(env):
    seen = set()
    catch_dir = env["VESTREL_CATCH_DIR"]
    while True:
        for root, _, files in os.walk(catch_dir):
            for name in sorted(files):
                path = os.path.join(root, name)
                if name.endswith(".eml") and path not in seen:
                    seen.add(path)
                    show(path)
        time.sleep(0.5)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "prepare":
        env = read_env(sys.argv[2])
        count = seed(env["VESTREL_MAILDIRS"])
        write_program_files(env, sys.argv[3])
        print("Seeded %d mails into the demo mailbox." % count)
    elif len(sys.argv) == 3 and sys.argv[1] == "watch":
        try:
            watch(read_env(sys.argv[2]))
        except KeyboardInterrupt:
            pass
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
