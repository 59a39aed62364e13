"""test_registration_floods's cases again on PostgreSQL (many_callers.OnPostgres), in a
module of their own so that the two stores' runs go side by side."""
import unittest

import test_registration_floods
from many_callers import OnPostgres, setUpModule  # noqa: F401  (the module's set-up)


class RegistrationFloodsOnPostgres(OnPostgres, test_registration_floods.RegistrationFloods):
    pass


if __name__ == "__main__":
    unittest.main()
