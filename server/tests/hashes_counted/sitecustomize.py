"""Loaded by a server the tests start with this folder on its PYTHONPATH
(support.ServerProcess(counted=True)): every PBKDF2 the server runs, each
password hashed or checked, adds a byte to the file PETAL_TEST_HASHES names,
so that a test knows exactly how many passwords were checked."""
import hashlib
import os

_COUNT_FILE = os.environ.get("PETAL_TEST_HASHES", "")

if _COUNT_FILE:
    _pbkdf2_hmac = hashlib.pbkdf2_hmac

    def _counted_pbkdf2_hmac(*args, **kwargs):
        descriptor = os.open(_COUNT_FILE, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o600)
        try:
            os.write(descriptor, b".")
        finally:
            os.close(descriptor)
        return _pbkdf2_hmac(*args, **kwargs)

    hashlib.pbkdf2_hmac = _counted_pbkdf2_hmac
