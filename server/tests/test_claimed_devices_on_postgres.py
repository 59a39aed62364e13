"""test_claimed_devices's cases again on PostgreSQL (many_callers.OnPostgres), in a
module of their own so that the two stores' runs go side by side."""
import unittest

import test_claimed_devices
from many_callers import OnPostgres, setUpModule  # noqa: F401  (the module's set-up)


class ClaimedDevicesOnPostgres(OnPostgres, test_claimed_devices.ClaimedDevices):
    pass


if __name__ == "__main__":
    unittest.main()
