"""Reading the client's signed forms (the signing rules on known values) and
the secrets the server signs with."""
import hashlib
import os
import stat
import sys
import tempfile
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
from server import data_folder, forms  # noqa: E402


def sha1(text):
    return hashlib.sha1(text.encode()).hexdigest()


class SignedForms(unittest.TestCase):
    def test_hash_form_values_in_byte_order_of_their_keys(self):
        fields, _ = forms.signed_form(("b=2&a=1&d=" + sha1("S12")).encode(), "S")
        self.assertEqual(fields, {"a": "1", "b": "2"})
        # "B" sorts before "a": the hash is over 2 then 1.
        fields, _ = forms.signed_form(("a=1&B=2&d=" + sha1("S21")).encode(), "S")
        self.assertEqual(fields, {"a": "1", "B": "2"})
        self.assertEqual(forms.signed_form(("d=" + sha1("S")).encode(), "S")[0], {})

    def test_device_form_hashes_the_device_first(self):
        fields, _ = forms.device_signed_form(("device=X&a=1&b=2&d=" + sha1("XS12")).encode(), "S")
        self.assertEqual(fields, {"a": "1", "b": "2", "device": "X"})
        with self.assertRaises(forms.BadRequest):
            forms.device_signed_form(("a=1&device=X&b=2&d=" + sha1("XS12")).encode(), "S")

    def test_escaped_fields_are_hashed_unescaped(self):
        body = "p=a%26b%3Dc&d=" + sha1("Sa&b=c")
        self.assertEqual(forms.signed_form(body.encode(), "S", escaped=("p",))[0], {"p": "a&b=c"})
        # The same field taken as it came does not match.
        with self.assertRaises(forms.BadSignature):
            forms.signed_form(body.encode(), "S")

    def test_without_a_secret_nothing_verifies(self):
        with self.assertRaises(forms.BadSignature):
            forms.signed_form(("d=" + sha1("")).encode(), "")

    def test_numbers(self):
        for text, low, high in (("1e3", 0, 1e4), ("nan", 0, 1), ("inf", 0, 1), ("", 0, 1), ("2", 0, 1)):
            with self.assertRaises(forms.BadRequest, msg=text):
                forms.decimal(text, low, high)
        self.assertEqual(forms.decimal("-122.250000", -180, 180), -122.25)
        for text in ("", "-1", "+1", " 1", "4294967296", "١٢"):
            with self.assertRaises(forms.BadRequest, msg=text):
                forms.unsigned(text)


class Secrets(unittest.TestCase):
    def test_made_once_owner_only_and_the_environment_wins(self):
        with tempfile.TemporaryDirectory() as folder, mock.patch.dict(os.environ, clear=False) as env:
            env.pop("PETAL_SHA_HASH_SECRET", None)
            env.pop("PETAL_TARVO_SHA_HASH_SECRET", None)
            first = data_folder.load_secrets(folder)
            self.assertTrue(all(len(secret) == 40 for secret in first))
            self.assertNotEqual(first[0], first[1])
            mode = os.stat(os.path.join(folder, data_folder.SECRETS_FILE)).st_mode
            self.assertEqual(stat.S_IMODE(mode), 0o600)
            self.assertEqual(data_folder.load_secrets(folder), first)
            env["PETAL_SHA_HASH_SECRET"] = "a" * 40
            self.assertEqual(data_folder.load_secrets(folder), ("a" * 40, first[1]))


if __name__ == "__main__":
    unittest.main()
