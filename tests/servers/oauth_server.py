"""A local OAuth2 authorization server for the tests (Python standard library
only), so that a real POP3 server (Dovecot's oauth2 passdb) and the SMTP
catcher can check tokens the way a provider's servers would.

    oauth_server.py --port-file FILE [--expires-in SECONDS] [--lifetime SECONDS]

listens on a free port of 127.0.0.1 and writes that port to FILE once it
listens. Requests take form fields (query or application/x-www-form-urlencoded
body); answers are JSON unless they redirect. Any client id is accepted.

  GET  /authorize      response_type=code, redirect_uri, state,
                       code_challenge, code_challenge_method=S256, and
                       login_hint for the account (default "oauth-user").
                       Approves at once: 302 to redirect_uri with code and
                       state. A request without S256 PKCE or with another
                       response_type is answered 400 {"error": ...}.
  POST /token          grant_type=authorization_code with code, redirect_uri
                       and code_verifier (RFC 7636 S256 against the
                       challenge); a code works once. grant_type=
                       refresh_token with refresh_token. Gives
                       {"access_token", "token_type": "Bearer", "expires_in",
                       "refresh_token", "scope"}; a refresh gives a new
                       access token and keeps the refresh token. A refusal
                       is 400 {"error": "invalid_grant", ...}.
  POST /introspect     token=... (RFC 7662): {"active": true, "username",
                       "scope", "exp", "token_type"} for a live access token,
                       {"active": false} for anything else (unknown, expired,
                       revoked, a refresh token).
  POST /admin/issue    username, expires_in (seconds, 0 or less: expired at
                       once): tokens as /token gives them, without the
                       browser step.
  POST /admin/revoke   token: a refresh token stops working, and so do the
                       access tokens it gave; an access token stops alone.
                       {"revoked": true|false}.
  POST /admin/lifetime username, expires_in: the access tokens /token gives
                       that user from now on live that long (0 or less:
                       expired at once), so that a test can have a sign-in
                       or a refresh give an expired token. {"expires_in": n}.
  POST /admin/answer   username, mode, status: how /token answers that user
                       from now on (a code or a refresh token of theirs),
                       so that a test can have a sign-in or a refresh meet
                       a broken token endpoint. mode "json" (as above),
                       "truncated" (200 application/json, cut off after the
                       refresh token: it holds both real tokens but is no
                       JSON), "html" (an HTML error page, titled "<status>
                       <phrase>", with `status`, default 502) or "refuse"
                       (400 {"error": "invalid_grant", ...}). The tokens are
                       issued whatever the mode. {"mode": mode}.
  POST /admin/sent     username: {"access_token", "refresh_token"} of the
                       last answer /token gave that user, broken or not
                       ({} before the first).

Access tokens live --expires-in seconds (default 3600) unless
/admin/lifetime says otherwise for their user. Tokens are random
URL-safe text, so they are valid bearer tokens (RFC 6750 b64token). It
stops on SIGTERM or after --lifetime seconds.
"""

import argparse
import base64
import hashlib
import html
import http
import json
import os
import secrets
import signal
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DEFAULT_USER = "oauth-user"
SCOPE = "mail"


class TokenStore:
    """Codes, refresh tokens and access tokens, behind one lock (requests are
    served in threads)."""

    def __init__(self, expires_in):
        self.expires_in = expires_in
        self.lock = threading.Lock()
        self.codes = {}     # code -> {username, challenge, redirect_uri}
        self.refresh = {}   # refresh token -> {username, revoked}
        self.access = {}    # access token -> {username, exp, refresh, revoked}
        self.lifetimes = {}  # username -> seconds, where /admin/lifetime set one
        self.answers = {}   # username -> (mode, status, location), where /admin/answer set one
        self.sent = {}      # username -> the tokens of the last /token answer

    def lifetime(self, username):
        with self.lock:
            return self.lifetimes.get(username, self.expires_in)

    def set_lifetime(self, username, seconds):
        with self.lock:
            self.lifetimes[username] = seconds

    def answer(self, username):
        with self.lock:
            return self.answers.get(username, ("json", 200, ""))

    def set_answer(self, username, mode, status, location):
        with self.lock:
            self.answers[username] = (mode, status, location)

    def note_sent(self, username, tokens):
        with self.lock:
            self.sent[username] = {"access_token": tokens["access_token"],
                                   "refresh_token": tokens["refresh_token"]}

    def last_sent(self, username):
        with self.lock:
            return dict(self.sent.get(username, {}))

    def new_code(self, username, challenge, redirect_uri):
        code = secrets.token_urlsafe(24)
        with self.lock:
            self.codes[code] = {"username": username, "challenge": challenge,
                                "redirect_uri": redirect_uri}
        return code

    def redeem_code(self, code, verifier, redirect_uri):
        with self.lock:
            grant = self.codes.pop(code, None)
        if grant is None:
            return None, None, "unknown or used code"
        if grant["redirect_uri"] != redirect_uri:
            return None, None, "redirect_uri differs from the authorization request"
        if pkce_challenge(verifier) != grant["challenge"]:
            return None, None, "code_verifier does not match the code_challenge"
        username = grant["username"]
        return self.issue(username, self.lifetime(username)), username, None

    def issue(self, username, expires_in, refresh=None):
        access = secrets.token_urlsafe(32)
        with self.lock:
            if refresh is None:
                refresh = secrets.token_urlsafe(32)
                self.refresh[refresh] = {"username": username, "revoked": False}
            self.access[access] = {"username": username, "exp": time.time() + expires_in,
                                   "refresh": refresh, "revoked": False}
        return {"access_token": access, "token_type": "Bearer", "expires_in": int(expires_in),
                "refresh_token": refresh, "scope": SCOPE}

    def renew(self, refresh):
        with self.lock:
            grant = self.refresh.get(refresh)
            if grant is None or grant["revoked"]:
                return None, None
            username = grant["username"]
        return self.issue(username, self.lifetime(username), refresh), username

    def revoke(self, token):
        with self.lock:
            if token in self.refresh:
                self.refresh[token]["revoked"] = True
                for grant in self.access.values():
                    if grant["refresh"] == token:
                        grant["revoked"] = True
                return True
            if token in self.access:
                self.access[token]["revoked"] = True
                return True
        return False

    def introspect(self, token):
        with self.lock:
            grant = self.access.get(token)
            if grant is None or grant["revoked"] or grant["exp"] <= time.time():
                return {"active": False}
            return {"active": True, "username": grant["username"], "scope": SCOPE,
                    "exp": int(grant["exp"]), "token_type": "Bearer"}


def pkce_challenge(verifier):
    """RFC 7636 S256: BASE64URL(SHA256(verifier)) without padding."""
    digest = hashlib.sha256(verifier.encode("ascii", "replace")).digest()
    return base64.urlsafe_b64encode(digest).rstrip(b"=").decode("ascii")


def with_query(uri, fields):
    parts = urllib.parse.urlsplit(uri)
    query = parts.query + ("&" if parts.query else "") + urllib.parse.urlencode(fields)
    return urllib.parse.urlunsplit(parts._replace(query=query))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    store = None  # set by main

    def log_message(self, fmt, *args):
        # Paths carry codes and tokens: log the method and path only.
        print("%s %s" % (self.command, urllib.parse.urlsplit(self.path).path), flush=True)

    def fields(self):
        query = urllib.parse.urlsplit(self.path).query
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
        fields = dict(urllib.parse.parse_qsl(query))
        fields.update(urllib.parse.parse_qsl(body))
        return fields

    def send_json(self, status, value):
        self.send_body(status, "application/json", json.dumps(value).encode())

    def send_body(self, status, content_type, data):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Cache-Control", "no-store")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def send_tokens(self, username, tokens):
        """The token endpoint's answer, as /admin/answer set it for the user."""
        self.store.note_sent(username, tokens)
        mode, status, location = self.store.answer(username)
        if mode == "truncated":
            data = json.dumps(tokens).encode()
            return self.send_body(200, "application/json", data[:data.index(b', "scope"')])
        if mode == "html":
            title = html.escape("%d %s" % (status, http.HTTPStatus(status).phrase))
            page = ("<!DOCTYPE html>\n<html><head><title>%s</title></head>\n<body><h1>%s</h1>"
                    "<p>The server could not answer the request.</p></body></html>\n"
                    % (title, title))
            return self.send_body(status, "text/html; charset=utf-8", page.encode())
        if mode == "refuse":
            return self.send_json(400, {"error": "invalid_grant",
                                        "error_description": "the grant was refused"})
        if mode == "redirect":
            self.send_response(307)
            self.send_header("Location", location)
            self.send_header("Content-Length", "0")
            return self.end_headers()
        self.send_json(200, tokens)

    def do_GET(self):
        path = urllib.parse.urlsplit(self.path).path
        if path == "/authorize":
            self.authorize(self.fields())
        else:
            self.send_json(404, {"error": "not_found"})

    def do_POST(self):
        path = urllib.parse.urlsplit(self.path).path
        routes = {"/token": self.token, "/introspect": self.introspect,
                  "/admin/issue": self.admin_issue, "/admin/revoke": self.admin_revoke,
                  "/admin/lifetime": self.admin_lifetime, "/admin/answer": self.admin_answer,
                  "/admin/sent": self.admin_sent}
        route = routes.get(path)
        if route is None:
            self.fields()
            self.send_json(404, {"error": "not_found"})
        else:
            route(self.fields())

    def authorize(self, f):
        if f.get("response_type") != "code" or not f.get("redirect_uri"):
            return self.send_json(400, {"error": "unsupported_response_type"})
        if f.get("code_challenge_method") != "S256" or not f.get("code_challenge"):
            return self.send_json(400, {"error": "invalid_request",
                                        "error_description": "PKCE with S256 is required"})
        code = self.store.new_code(f.get("login_hint") or DEFAULT_USER, f["code_challenge"],
                                   f["redirect_uri"])
        reply = {"code": code}
        if "state" in f:
            reply["state"] = f["state"]
        self.send_response(302)
        self.send_header("Location", with_query(f["redirect_uri"], reply))
        self.send_header("Content-Length", "0")
        self.end_headers()

    def token(self, f):
        grant_type = f.get("grant_type")
        if grant_type == "authorization_code":
            tokens, username, why = self.store.redeem_code(
                f.get("code", ""), f.get("code_verifier", ""), f.get("redirect_uri", ""))
            if tokens is None:
                return self.send_json(400, {"error": "invalid_grant", "error_description": why})
            return self.send_tokens(username, tokens)
        if grant_type == "refresh_token":
            tokens, username = self.store.renew(f.get("refresh_token", ""))
            if tokens is None:
                return self.send_json(400, {"error": "invalid_grant",
                                            "error_description": "refresh token revoked or "
                                                                 "unknown"})
            return self.send_tokens(username, tokens)
        self.send_json(400, {"error": "unsupported_grant_type"})

    def introspect(self, f):
        self.send_json(200, self.store.introspect(f.get("token", "")))

    def admin_issue(self, f):
        try:
            expires_in = float(f.get("expires_in", self.store.expires_in))
        except ValueError:
            return self.send_json(400, {"error": "invalid_request"})
        self.send_json(200, self.store.issue(f.get("username") or DEFAULT_USER, expires_in))

    def admin_lifetime(self, f):
        try:
            seconds = float(f.get("expires_in", ""))
        except ValueError:
            return self.send_json(400, {"error": "invalid_request"})
        self.store.set_lifetime(f.get("username") or DEFAULT_USER, seconds)
        self.send_json(200, {"expires_in": int(seconds)})

    def admin_answer(self, f):
        mode = f.get("mode", "json")
        try:
            status = int(f.get("status", "502"))
            http.HTTPStatus(status)
        except ValueError:
            return self.send_json(400, {"error": "invalid_request"})
        if mode not in ("json", "truncated", "html", "refuse", "redirect"):
            return self.send_json(400, {"error": "invalid_request"})
        self.store.set_answer(f.get("username") or DEFAULT_USER, mode, status,
                              f.get("location", ""))
        self.send_json(200, {"mode": mode})

    def admin_sent(self, f):
        self.send_json(200, self.store.last_sent(f.get("username") or DEFAULT_USER))

    def admin_revoke(self, f):
        self.send_json(200, {"revoked": self.store.revoke(f.get("token", ""))})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--expires-in", type=float, default=3600)
    parser.add_argument("--lifetime", type=float, default=5400)
    args = parser.parse_args()
    Handler.store = TokenStore(args.expires_in)
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d\n" % server.server_address[1])
    os.replace(tmp, args.port_file)
    signal.signal(signal.SIGTERM, stop_serving)
    signal.signal(signal.SIGALRM, stop_serving)
    signal.setitimer(signal.ITIMER_REAL, args.lifetime)
    try:
        server.serve_forever()
    except SystemExit:
        pass
    server.server_close()


def stop_serving(*_):
    raise SystemExit(0)


if __name__ == "__main__":
    main()
