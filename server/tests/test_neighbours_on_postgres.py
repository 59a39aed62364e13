"""test_neighbours's cases again on PostgreSQL (many_callers.OnPostgres), in a
module of their own so that the two stores' runs go side by side."""
import unittest

import test_neighbours
from many_callers import OnPostgres, setUpModule  # noqa: F401  (the module's set-up)


class NeighboursOnPostgres(OnPostgres, test_neighbours.Neighbours):
    pass


if __name__ == "__main__":
    unittest.main()
