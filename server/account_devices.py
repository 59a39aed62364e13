"""The devices an account keeps: each device signed in to it (that made it,
or signed in to it with its password), so that its owner's devices are
told from strangers' while its password is being guessed (guards.py), with
when the account last saw it (signed in, or sent the player's statistics).
An account keeps so many: signing in one more forgets the one seen least
recently, which is signed out of the account and, bound to it still, loses
its device row too. The statements both stores run ("?" parameters)."""

DEVICES_PER_ACCOUNT = 16

# The account of a handle, and whether a device is one it keeps: (device,
# handle); the handle compared as each store compares handles.
BY_HANDLE = ("SELECT users.*, EXISTS (SELECT 1 FROM account_devices WHERE user_id = users.id AND device = ?)"
             " AS device_known FROM users WHERE %s")
# The device signed in to the account now: (user id, device, now).
SIGNED_IN = ("INSERT INTO account_devices (user_id, device, last_seen) VALUES (?, ?, ?)"
             " ON CONFLICT (user_id, device) DO UPDATE SET last_seen = excluded.last_seen")
# The account saw its device now: (now, user id, device).
SEEN = "UPDATE account_devices SET last_seen = ? WHERE user_id = ? AND device = ?"

# One account's devices past the bound: (user id, bound).
_PAST_THE_BOUND = ("SELECT device FROM (SELECT device, ROW_NUMBER() OVER (ORDER BY last_seen DESC, device) AS place"
                   " FROM account_devices WHERE user_id = ?) AS ranked WHERE place > ?")
# Forgets them, each statement with (user id, user id, bound).
FORGET_PAST_THE_BOUND = (
    "DELETE FROM devices WHERE user_id = ? AND device IN (" + _PAST_THE_BOUND + ")",
    "DELETE FROM account_devices WHERE user_id = ? AND device IN (" + _PAST_THE_BOUND + ")",
)

# An older store's accounts: each device seen when its row was made, and
# every account's devices past the bound forgotten (statements apart, in order).
_EVERY_ACCOUNT_PAST_THE_BOUND = (
    "SELECT user_id, device FROM (SELECT user_id, device, ROW_NUMBER() OVER (PARTITION BY user_id"
    " ORDER BY last_seen DESC, device) AS place FROM account_devices) AS ranked WHERE place > %d"
    % DEVICES_PER_ACCOUNT)
KEEP_THE_LAST_SEEN = (
    "UPDATE account_devices SET last_seen = COALESCE("
    "(SELECT first_seen FROM devices WHERE devices.device = account_devices.device), 0)",
    "DELETE FROM devices WHERE (user_id, device) IN (" + _EVERY_ACCOUNT_PAST_THE_BOUND + ")",
    "DELETE FROM account_devices WHERE (user_id, device) IN (" + _EVERY_ACCOUNT_PAST_THE_BOUND + ")",
)
