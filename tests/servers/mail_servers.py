"""Starts and stops the mail servers of the tests.

  mail_servers.py start ENV_FILE   Dovecot POP3 and IMAP, the SMTP catcher, a TLS
                                   proxy and a recording proxy on 127.0.0.1
                                   with free ports; writes ENV_FILE
  mail_servers.py stop ENV_FILE    stops them and removes their files

Run with /usr/bin/python3 (aiosmtpd comes from Debian). At start the `openssl`
command makes a test certificate authority and two server certificates for
localhost and 127.0.0.1 (tls_line_server.make_certificates): valid.pem,
signed by that authority, and selfsigned.pem. ENV_FILE holds KEY=VALUE lines
(tests/servers/MailServers.h reads them):
  VESTREL_POP3_HOST, VESTREL_POP3_PORT   Dovecot POP3, plain; it offers STLS
  VESTREL_POP3_STARTTLS_PORT             the same port, named for what it offers
  VESTREL_POP3S_PORT                     Dovecot POP3 with TLS from the first byte
  VESTREL_IMAP_PORT                      the same Dovecot's IMAP, plain; it offers
                                         STARTTLS; every user has a Trash folder
                                         marked \\Trash
  VESTREL_IMAPS_PORT                     its IMAP with TLS from the first byte
  VESTREL_POP3S_SELFSIGNED_PORT          TLS proxy with the self-signed
                                         certificate in front of the plain port
  VESTREL_SELFSIGNED_SHA256              that certificate's SHA-256 ("AA:BB:...")
  VESTREL_POP3_RECORDING_PORT            plain proxy in front of the plain port
                                         that writes down the client's lines
  VESTREL_RECORDED_DIR                   where it writes them: <user>.log, one
                                         line per command, passwords masked
                                         (recording_proxy.py)
  VESTREL_TEST_CA_FILE                   the test authority (PEM) that signed
                                         the certificate of every other TLS port
  VESTREL_POP3_PASSWORD                  the password of every user name
  VESTREL_MAILDIRS                       user U's mailbox is U/Maildir in it
  VESTREL_SMTP_HOST, VESTREL_SMTP_PORT   the SMTP catcher, plain
  VESTREL_SMTPS_PORT                     the catcher with TLS from the first byte
  VESTREL_SMTP_STARTTLS_PORT             the catcher requiring STARTTLS
  VESTREL_SMTP_AUTH_USER, VESTREL_SMTP_AUTH_PASSWORD
                                         the catcher's account
  VESTREL_CATCH_DIR, VESTREL_REFUSE_DIR  see smtp_catcher.py
  VESTREL_OAUTH_PORT                     the OAuth2 authorization server
                                         (oauth_server.py: /authorize,
                                         /token, /introspect, /admin/...);
                                         Dovecot takes AUTH XOAUTH2 and
                                         OAUTHBEARER with its access tokens,
                                         and so does the catcher's XOAUTH2
and, for stopping: RUN_DIR, DOVECOT_PID_FILE, DOVECOT_CONFIG, CATCHER_PID,
PROXY_PID, RECORDER_PID, OAUTH_PID. Everything lives in a
fresh directory under /tmp (short paths: Dovecot's sockets must fit in
sun_path); nothing of the system's Dovecot configuration is read or touched.
"""

import grp
import hashlib
import os
import pwd
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import time

from tls_line_server import make_certificates

HERE = os.path.dirname(os.path.abspath(__file__))
DOVECOT = shutil.which("dovecot") or "/usr/sbin/dovecot"
PASSWORD = "vestrel-secret"
SMTP_AUTH_USER = "catcher-user"
SMTP_AUTH_PASSWORD = "catcher-Secret-9"
STARTUP_SECONDS = 30
LIFETIME_SECONDS = 5400


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def greeting(port, deadline):
    """The first line the server on `port` sends, or None by the deadline."""
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=2) as s:
                s.settimeout(max(0.1, deadline - time.monotonic()))
                data = b""
                while b"\n" not in data:
                    chunk = s.recv(512)
                    if not chunk:
                        break
                    data += chunk
                if data:
                    return data.split(b"\n")[0].decode("latin-1").strip()
        except OSError:
            pass
        time.sleep(0.05)
    return None


def read_env(path):
    env = {}
    try:
        with open(path) as f:
            for line in f:
                key, sep, value = line.rstrip("\n").partition("=")
                if sep:
                    env[key] = value
    except FileNotFoundError:
        pass
    return env


def write_env(path, env):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write("# Written by tests/servers/mail_servers.py\n")
        for key, value in env.items():
            f.write("%s=%s\n" % (key, value))
    os.replace(tmp, path)


def pid_alive(pid):
    # A zombie counts as gone: in a container nobody may be there to reap it.
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def terminate(pid, seconds=5):
    if pid <= 0 or not pid_alive(pid):
        return
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            if os.waitpid(pid, os.WNOHANG)[0] == pid:
                return
        except ChildProcessError:
            pass
        if not pid_alive(pid):
            return
        time.sleep(0.05)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def read_pid(path):
    try:
        with open(path) as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 0


def stop(env_file):
    env = read_env(env_file)
    terminate(int(env.get("OAUTH_PID", "0") or 0))
    terminate(int(env.get("RECORDER_PID", "0") or 0))
    terminate(int(env.get("PROXY_PID", "0") or 0))
    terminate(int(env.get("CATCHER_PID", "0") or 0))
    master = read_pid(env.get("DOVECOT_PID_FILE", ""))
    terminate(master)
    run = env.get("RUN_DIR", "")
    if run.startswith(tempfile.gettempdir() + "/vestrel-mail-"):
        shutil.rmtree(run, ignore_errors=True)
    try:
        os.remove(env_file)
    except FileNotFoundError:
        pass


def write_oauth2_config(run, oauth_port):
    """Dovecot's oauth2 passdb asks oauth_server.py about every token."""
    path = os.path.join(run, "dovecot-oauth2.conf.ext")
    with open(path, "w") as f:
        f.write("introspection_mode = post\n"
                "introspection_url = http://127.0.0.1:%d/introspect\n"
                "username_attribute = username\n"
                "active_attribute = active\n"
                "active_value = true\n"
                "timeout_msecs = 10000\n" % oauth_port)
    return path


def write_dovecot_config(run, ports, maildirs, certs, oauth_port):
    user = pwd.getpwuid(os.getuid()).pw_name
    group = grp.getgrgid(os.getgid()).gr_name
    # Dovecot will run neither its login processes nor mail access as root;
    # as root they take the users the Debian package creates, and the maildirs
    # are world-writable (the test support writes into them as root).
    internal_user, internal_group, login_user = user, group, user
    if os.getuid() == 0:
        internal_user, internal_group, login_user = "dovecot", "dovecot", "dovenull"
    with open(os.path.join(HERE, "dovecot.conf.in")) as f:
        text = f.read()
    fields = {"RUN": run, "INSTANCE": os.path.basename(run), "USER": user,
              "GROUP": group, "INTERNAL_USER": internal_user,
              "INTERNAL_GROUP": internal_group, "LOGIN_USER": login_user,
              "MAIL_USER": internal_user, "MAIL_GROUP": internal_group, "MAILDIRS": maildirs, "PASSWORD": PASSWORD,
              "POP3_PORT": str(ports[0]), "POP3S_PORT": str(ports[1]),
              "IMAP_PORT": str(ports[2]), "IMAPS_PORT": str(ports[3]),
              "SSL_CERT": os.path.join(certs, "valid.pem"),
              "SSL_KEY": os.path.join(certs, "valid.key"),
              "OAUTH2_CONFIG": write_oauth2_config(run, oauth_port)}
    for key, value in fields.items():
        text = text.replace("{{%s}}" % key, value)
    path = os.path.join(run, "dovecot.conf")
    with open(path, "w") as f:
        f.write(text)
    return path


def start_dovecot(run, maildirs, certs, oauth_port, deadline):
    """Dovecot with its POP3, POP3S, IMAP and IMAPS ports, once each greets."""
    for _ in range(3):
        ports = [free_port() for _ in range(4)]
        if len(set(ports)) != len(ports):
            continue
        config = write_dovecot_config(run, ports, maildirs, certs, oauth_port)
        # The daemon keeps whatever it inherits open: give it a file, not a pipe.
        with open(os.path.join(run, "dovecot.out"), "wb") as out:
            result = subprocess.run([DOVECOT, "-c", config], stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=out)
        if result.returncode != 0:
            continue  # most likely a port was taken in the meantime: try another
        soon = min(deadline, time.monotonic() + 10)
        pop3, imap = greeting(ports[0], soon), greeting(ports[2], soon)
        if (pop3 and pop3.startswith("+OK") and imap and imap.startswith("* OK") and
                tls_greeting(ports[1], certs, soon) and tls_greeting(ports[3], certs, soon)):
            return ports, config
        terminate(read_pid(os.path.join(run, "base", "master.pid")))
    raise SystemExit("dovecot did not start:\n" + tail(os.path.join(run, "dovecot.out")) +
                     tail(os.path.join(run, "dovecot.log")))


def tail(path, lines=20):
    """The last lines of a log, for an error message (the files go with the run)."""
    try:
        with open(path, errors="replace") as f:
            return "".join(f.readlines()[-lines:])
    except OSError:
        return ""


def tls_greeting(port, certs, deadline):
    """The first line the server on `port` sends inside TLS, or None by the
    deadline. With `certs` the test authority must have signed its
    certificate; without, any certificate does."""
    if certs:
        context = ssl.create_default_context(cafile=os.path.join(certs, "ca.pem"))
    else:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=2) as raw:
                with context.wrap_socket(raw, server_hostname="localhost") as s:
                    data = s.recv(512)
                    if data:
                        return data.split(b"\n")[0].decode("latin-1").strip()
        except (OSError, ssl.SSLError):
            pass
        time.sleep(0.05)
    return None


def spawn(run, name, args, deadline):
    """Starts a helper of ours that writes KEY=PORT lines (or one bare port)
    to a port file once it listens; gives its pid and the file's lines."""
    port_file = os.path.join(run, name + ".port")
    log_path = os.path.join(run, name + ".log")
    with open(log_path, "wb") as log:
        proc = subprocess.Popen(["/usr/bin/python3"] + args + ["--port-file", port_file],
                                stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                start_new_session=True)
    while not os.path.exists(port_file):
        if proc.poll() is not None or time.monotonic() > deadline:
            terminate(proc.pid)
            raise SystemExit("%s did not start:\n%s" % (name, tail(log_path)))
        time.sleep(0.05)
    with open(port_file) as f:
        return proc.pid, dict(line.strip().rpartition("=")[::2] for line in f if line.strip())


def start_catcher(run, catch_dir, refuse_dir, certs, oauth_port, deadline):
    pid, ports = spawn(run, "catcher", [
        os.path.join(HERE, "smtp_catcher.py"),
        "--catch-dir", catch_dir, "--refuse-dir", refuse_dir,
        "--auth-user", SMTP_AUTH_USER, "--auth-password", SMTP_AUTH_PASSWORD,
        "--cert", os.path.join(certs, "valid.pem"), "--key", os.path.join(certs, "valid.key"),
        "--partner-pid-file", os.path.join(run, "base", "master.pid"),
        "--introspection-url", "http://127.0.0.1:%d/introspect" % oauth_port,
        "--lifetime", str(LIFETIME_SECONDS)], deadline)
    ports = {name: int(port) for name, port in ports.items()}
    for line in (greeting(ports["smtp"], deadline), greeting(ports["starttls"], deadline),
                 tls_greeting(ports["smtps"], certs, deadline)):
        if not line or not line.startswith("220"):
            terminate(pid)
            raise SystemExit("smtp catcher does not answer")
    return ports, pid


def start_oauth(run, deadline):
    pid, ports = spawn(run, "oauth", [
        os.path.join(HERE, "oauth_server.py"), "--lifetime", str(LIFETIME_SECONDS)], deadline)
    return int(ports[""]), pid


def start_proxy(run, certs, target_port, deadline):
    pid, ports = spawn(run, "proxy", [
        os.path.join(HERE, "tls_proxy.py"),
        "--cert", os.path.join(certs, "selfsigned.pem"),
        "--key", os.path.join(certs, "selfsigned.key"),
        "--target-port", str(target_port), "--lifetime", str(LIFETIME_SECONDS)], deadline)
    return int(ports[""]), pid


def start_recorder(run, record_dir, target_port, deadline):
    """The recording proxy, once Dovecot's greeting comes through it. It
    binds port 0, so no other process can take its port between choosing and
    listening; a proxy that does not pass the greeting on is replaced."""
    for attempt in range(3):
        pid, ports = spawn(run, "recorder", [
            os.path.join(HERE, "recording_proxy.py"), "--target-port", str(target_port),
            "--record-dir", record_dir, "--lifetime", str(LIFETIME_SECONDS)], deadline)
        port = int(ports[""])
        soon = min(deadline, time.monotonic() + 10)
        if (greeting(port, soon) or "").startswith("+OK"):
            return port, pid
        terminate(pid)
        os.remove(os.path.join(run, "recorder.port"))
    raise SystemExit("the recording proxy does not pass on Dovecot's greeting:\n" +
                     tail(os.path.join(run, "recorder.log")))


def fingerprint(pem_path):
    with open(pem_path) as f:
        der = ssl.PEM_cert_to_DER_cert(f.read())
    digest = hashlib.sha256(der).hexdigest().upper()
    return ":".join(digest[i:i + 2] for i in range(0, len(digest), 2))


def start(env_file):
    stop(env_file)  # whatever an aborted earlier run left behind
    deadline = time.monotonic() + STARTUP_SECONDS
    run = tempfile.mkdtemp(prefix="vestrel-mail-")
    os.chmod(run, 0o755)
    maildirs = os.path.join(run, "maildirs")
    catch_dir = os.path.join(run, "caught")
    refuse_dir = os.path.join(run, "refuse")
    certs = os.path.join(run, "certs")
    record_dir = os.path.join(run, "recorded")
    for d in (maildirs, catch_dir, refuse_dir, certs, record_dir):
        os.makedirs(d)
    os.chmod(maildirs, 0o1777)
    os.chmod(record_dir, 0o1777)
    env = {"RUN_DIR": run, "DOVECOT_PID_FILE": os.path.join(run, "base", "master.pid")}
    write_env(env_file, env)
    try:
        try:
            make_certificates(certs)
        except subprocess.CalledProcessError as e:
            raise SystemExit("openssl %s failed: %s" % (e.cmd, e.stderr.decode(errors="replace")))
        oauth_port, oauth_pid = start_oauth(run, deadline)
        env["OAUTH_PID"] = str(oauth_pid)
        write_env(env_file, env)
        (pop3_port, pop3s_port, imap_port, imaps_port), config = start_dovecot(
            run, maildirs, certs, oauth_port, deadline)
        smtp_ports, catcher_pid = start_catcher(run, catch_dir, refuse_dir, certs, oauth_port,
                                                deadline)
        env["CATCHER_PID"] = str(catcher_pid)
        write_env(env_file, env)
        proxy_port, proxy_pid = start_proxy(run, certs, pop3_port, deadline)
        env["PROXY_PID"] = str(proxy_pid)
        write_env(env_file, env)
        if not (tls_greeting(proxy_port, None, deadline) or "").startswith("+OK"):
            raise SystemExit("the TLS proxy does not pass on Dovecot's greeting:\n" +
                             tail(os.path.join(run, "proxy.log")))
        recorder_port, recorder_pid = start_recorder(run, record_dir, pop3_port, deadline)
        env["RECORDER_PID"] = str(recorder_pid)
        write_env(env_file, env)
    except BaseException:
        stop(env_file)
        raise
    env.update({
        "VESTREL_POP3_HOST": "127.0.0.1",
        "VESTREL_POP3_PORT": str(pop3_port),
        "VESTREL_POP3_STARTTLS_PORT": str(pop3_port),
        "VESTREL_POP3S_PORT": str(pop3s_port),
        "VESTREL_IMAP_PORT": str(imap_port),
        "VESTREL_IMAPS_PORT": str(imaps_port),
        "VESTREL_POP3S_SELFSIGNED_PORT": str(proxy_port),
        "VESTREL_SELFSIGNED_SHA256": fingerprint(os.path.join(certs, "selfsigned.pem")),
        "VESTREL_POP3_RECORDING_PORT": str(recorder_port),
        "VESTREL_RECORDED_DIR": record_dir,
        "VESTREL_TEST_CA_FILE": os.path.join(certs, "ca.pem"),
        "VESTREL_POP3_PASSWORD": PASSWORD,
        "VESTREL_MAILDIRS": maildirs,
        "VESTREL_SMTP_HOST": "127.0.0.1",
        "VESTREL_SMTP_PORT": str(smtp_ports["smtp"]),
        "VESTREL_SMTPS_PORT": str(smtp_ports["smtps"]),
        "VESTREL_SMTP_STARTTLS_PORT": str(smtp_ports["starttls"]),
        "VESTREL_SMTP_AUTH_USER": SMTP_AUTH_USER,
        "VESTREL_SMTP_AUTH_PASSWORD": SMTP_AUTH_PASSWORD,
        "VESTREL_CATCH_DIR": catch_dir,
        "VESTREL_REFUSE_DIR": refuse_dir,
        "VESTREL_OAUTH_PORT": str(oauth_port),
        "DOVECOT_CONFIG": config,
    })
    write_env(env_file, env)
    print("POP3 127.0.0.1:%d (STLS), POP3S :%d, IMAP :%d (STARTTLS), IMAPS :%d, "
          "self-signed POP3S :%d, recording POP3 :%d, "
          "SMTP :%d, SMTPS :%d, SMTP STARTTLS :%d, OAuth2 :%d, files in %s" % (
              pop3_port, pop3s_port, imap_port, imaps_port, proxy_port, recorder_port,
              smtp_ports["smtp"],
              smtp_ports["smtps"], smtp_ports["starttls"], oauth_port, run))


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "stop"):
        raise SystemExit("usage: mail_servers.py start|stop ENV_FILE")
    if sys.argv[1] == "start":
        start(sys.argv[2])
    else:
        stop(sys.argv[2])


if __name__ == "__main__":
    main()
