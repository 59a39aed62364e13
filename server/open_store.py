"""The store a server process uses, from its connection setting: SQLite in
the data folder by default (one machine), or a PostgreSQL database that
several processes share, named by a postgresql:// address."""
import inspect
from typing import Any, Callable, Optional

from .sqlite_store import SqliteStore
from .store import Store

DATABASE_VARIABLE = "PETAL_SERVER_DATABASE"


async def open_store(data_dir: str, database: Optional[str]) -> Store:
    if database:
        from .postgres_store import PostgresStore  # the driver is needed only here
        return await PostgresStore.open(database)
    return SqliteStore(data_dir)


async def run(method: Callable[..., Any], *args: Any) -> Any:
    """Calls a store method, a coroutine or a plain one, where waiting on a
    thread does not matter (start-up, tools, tests)."""
    result = method(*args)
    return await result if inspect.isawaitable(result) else result
