"""What answers on the local server's ports, for scripts/local_server.sh:
whether scripts/run.sh may use it with the signing secrets it hands its
game (PETAL_SHA_HASH_SECRET and PETAL_TARVO_SHA_HASH_SECRET in the
environment).

    local_server_probe.py PORT JUDGING_PORT

prints one line:
    free          nothing listens on either port of 127.0.0.1
    ours [DATA]   a game server answers on PORT and takes both secrets; DATA
                  when it is a server that run.sh started on the data folder
                  DATA (its games hold it there)
    other         a server answers on PORT and refuses the secrets (another
                  data folder's, or no game server at all)
    taken         something else holds PORT or JUDGING_PORT

Each secret is tried with a signed request that the server refuses for its
fields once the signature holds (400) and for the signature before that
(403): nothing is stored either way."""
import hashlib
import http.client
import os
import socket
import sys

PROBE_DEVICE = "run.sh"
# Seconds for the server's answer: a server still starting answers once it
# serves, a busy machine may take a while.
ANSWER_SECONDS = 20


def answers(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=5):
            return True
    except OSError:
        return False


def can_listen(port):
    with socket.socket() as sock:
        # As the server binds: a port left in TIME_WAIT is free.
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            sock.bind(("127.0.0.1", port))
            return True
        except OSError:
            return False


def signed(secret, fields):
    """A form signed as the client signs it: SHA-1 over the secret and the
    values in key order."""
    values = "".join(value for _, value in sorted(fields))
    digest = hashlib.sha1((secret + values).encode("utf-8")).hexdigest()
    return "&".join("%s=%s" % pair for pair in fields) + "&d=" + digest


def status(port, path, body):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=ANSWER_SECONDS)
    try:
        connection.request("POST", path, body.encode("utf-8"),
                           {"Content-Type": "application/x-www-form-urlencoded"})
        return connection.getresponse().status
    except (OSError, http.client.HTTPException):
        return None
    finally:
        connection.close()


def takes_the_secrets(port):
    """Whether the server on the port checks signatures with these secrets:
    the alert settings (application secret) and the sign-in check (account
    secret), each with fields the request does not take."""
    app_secret = os.environ.get("PETAL_SHA_HASH_SECRET", "")
    account_secret = os.environ.get("PETAL_TARVO_SHA_HASH_SECRET", "")
    probes = (("/psl/alertsettings/", signed(app_secret, [("device", PROBE_DEVICE)])),
              ("/tarvo/isdeviceloggedin/", signed(account_secret, [("device", PROBE_DEVICE), ("probe", "1")])))
    return all(status(port, path, body) == 400 for path, body in probes)


def command_line(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().decode("utf-8", "replace").split("\0")
    except OSError:
        return []


def run_sh_server_on(port):
    """The data folder of the server run.sh started that listens on the
    port, when it is a process of this user's (its folder's run.server names
    the process and the port); None otherwise."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        pid = int(entry)
        line = command_line(pid)
        if line[1:4] != ["-m", "server", "--data"] or len(line) < 5:
            continue
        data = line[4]
        try:
            with open(os.path.join(data, "run.server"), encoding="utf-8") as f:
                recorded = f.read().split()
        except OSError:
            continue
        if len(recorded) >= 3 and recorded[0] == str(pid) and recorded[2] == str(port):
            return data
    return None


def main(argv):
    port, judging_port = int(argv[1]), int(argv[2])
    if answers(port):
        if not takes_the_secrets(port):
            return "other"
        data = run_sh_server_on(port)
        return "ours %s" % data if data else "ours"
    if can_listen(port) and can_listen(judging_port):
        return "free"
    return "taken"


if __name__ == "__main__":
    print(main(sys.argv))
