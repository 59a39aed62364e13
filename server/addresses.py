"""Callers' addresses as the server compares them. A server listening on
IPv6 (`--host ::`) sees an IPv4 caller as ::ffff:a.b.c.d: that caller is
a.b.c.d, for the trusted proxies and the loopback exemption alike. An IPv6
caller is usually given a whole /64 (one household, one machine's changing
privacy addresses), so what is limited per address is limited per /64; and
a whole /48 is easily had (one site, or a tunnel broker's free allotment of
65,536 /64s), so the bounds an attacker with many addresses could multiply
count its /48 as well."""
import functools
import ipaddress
from typing import Optional, Tuple

# The part of an IPv6 address that names one subscriber, and one site.
IPV6_SUBSCRIBER_BITS = 64
IPV6_SITE_BITS = 48


@functools.lru_cache(maxsize=4096)
def unmapped(address: str) -> str:
    """The address in its plain form: an IPv4-mapped IPv6 address as the
    IPv4 address it carries, any other in its canonical text; what is not
    an address stays as it is."""
    try:
        parsed = ipaddress.ip_address(address)
    except ValueError:
        return address
    if isinstance(parsed, ipaddress.IPv6Address) and parsed.ipv4_mapped is not None:
        return str(parsed.ipv4_mapped)
    return str(parsed)


@functools.lru_cache(maxsize=4096)
def limited_as(address: str) -> str:
    """What the per-address limits count the caller at `address` as: an
    IPv4 address itself, an IPv6 address its /64 ("2001:db8:1:2::/64"),
    the loopback address itself."""
    plain = unmapped(address)
    try:
        parsed = ipaddress.ip_address(plain)
    except ValueError:
        return plain
    if isinstance(parsed, ipaddress.IPv6Address) and not parsed.is_loopback:
        return str(ipaddress.IPv6Network((parsed, IPV6_SUBSCRIBER_BITS), strict=False))
    return plain


@functools.lru_cache(maxsize=4096)
def site_of(address: str) -> Optional[str]:
    """The wider prefix the caller at `address` also counts in: an IPv6
    address's /48 ("2001:db8:1::/48"); None for an IPv4 address (its own
    address is its only count), the loopback address and what is not an
    address."""
    try:
        parsed = ipaddress.ip_address(unmapped(address))
    except ValueError:
        return None
    if isinstance(parsed, ipaddress.IPv6Address) and not parsed.is_loopback:
        return str(ipaddress.IPv6Network((parsed, IPV6_SITE_BITS), strict=False))
    return None


# The prefix an IPv4 address is counted in where a share is spread by
# address and prefix (an IPv6 address: its site).
IPV4_PREFIX_BITS = 24


@functools.lru_cache(maxsize=4096)
def spread_as(address: str) -> Tuple[str, ...]:
    """What a share spread by address and prefix counts the caller at
    `address` as: its limited form (limited_as), then its prefix: an IPv6
    address's /48, an IPv4 address's /24; nothing for the loopback address
    and what is not an address."""
    try:
        parsed = ipaddress.ip_address(unmapped(address))
    except ValueError:
        return ()
    if parsed.is_loopback:
        return ()
    bits = IPV6_SITE_BITS if isinstance(parsed, ipaddress.IPv6Address) else IPV4_PREFIX_BITS
    return (limited_as(address), str(ipaddress.ip_network((parsed, bits), strict=False)))


def counted_as(address: str) -> Tuple[str, ...]:
    """Every key the per-address bounds count the caller at `address` in:
    its limited form (limited_as), then its site when it has one."""
    site = site_of(address)
    limited = limited_as(address)
    return (limited,) if site is None else (limited, site)


@functools.lru_cache(maxsize=4096)
def is_local(address: str) -> bool:
    """An address of this machine (the operator's own tools and tests)."""
    try:
        return ipaddress.ip_address(unmapped(address)).is_loopback
    except ValueError:
        return False
