"""A small PVRTC 4 bpp encoder for opaque square images.

Per 4x4 block it picks a dark colour A and a bright colour B (the means of
the block's pixels below and above its mean brightness), then gives each
pixel the modulation value whose blend of the bilinearly spread A and B
comes nearest, computed exactly as the application's decoder does.
"""
import numpy as np


def _expand(v, bits):
    if bits == 5:
        return (v << 3) | (v >> 2)
    if bits == 4:
        return (v << 4) | v
    raise ValueError(bits)


def _morton(bx, by):
    """Block offset: the y bit below the x bit at each level."""
    offset = np.zeros_like(bx)
    for bit in range(16):
        offset |= ((by >> bit) & 1) << (2 * bit)
        offset |= ((bx >> bit) & 1) << (2 * bit + 1)
    return offset


def _spread(colours, side):
    """colours: (n, n, 3) 8-bit block colours -> (side, side, 3) x 16 mixes."""
    n = side // 4
    p = np.arange(side)
    t = p - 2
    b0 = np.floor_divide(t, 4)
    f = t - b0 * 4
    i0 = np.mod(b0, n)
    i1 = np.mod(b0 + 1, n)
    fy = f[:, None]
    fx = f[None, :]
    c = colours.astype(np.int32)
    out = (c[i0][:, i0] * ((4 - fx) * (4 - fy))[..., None]
           + c[i0][:, i1] * (fx * (4 - fy))[..., None]
           + c[i1][:, i0] * ((4 - fx) * fy)[..., None]
           + c[i1][:, i1] * (fx * fy)[..., None])
    return out


def _dark_and_bright(pixels):
    """pixels: (..., k, 3) -> the means of the pixels at most and above
    their mean brightness, each (..., 3); a flat set gives its mean twice."""
    lum = pixels @ np.array([0.299, 0.587, 0.114], np.float32)
    low = lum <= lum.mean(axis=-1, keepdims=True)
    high = ~low
    avg = pixels.mean(axis=-2)
    low_n = low.sum(axis=-1)[..., None]
    high_n = high.sum(axis=-1)[..., None]
    a = np.where(low_n > 0, (pixels * low[..., None]).sum(axis=-2) / np.maximum(low_n, 1), avg)
    b = np.where(high_n > 0, (pixels * high[..., None]).sum(axis=-2) / np.maximum(high_n, 1), avg)
    return a, b


def _blocks(rgb):
    """rgb: (side, side, 3) uint8 -> its 4x4 blocks' pixels, (n, n, 16, 3)."""
    side = rgb.shape[0]
    assert rgb.shape[0] == rgb.shape[1] and side >= 8 and side & (side - 1) == 0
    n = side // 4
    return rgb.astype(np.float32).reshape(n, 4, n, 4, 3).transpose(0, 2, 1, 3, 4).reshape(n, n, 16, 3)


def encode(rgb):
    """rgb: (side, side, 3) uint8, side a power of two >= 8. Returns bytes."""
    return _encode(rgb, *_dark_and_bright(_blocks(rgb)))


def encode_halves(rgb):
    """rgb: (side, 2 * side, 3) uint8, a map whose west and east edges meet.
    Returns the bytes of its west and its east half.

    The decoder wraps: the pixel columns at a texture's side edges blend the
    first and the last block of their row, so a half's edge would show a mix
    with its own far edge. Here the first and last blocks of a row of both
    halves share one pair of colours, taken from all four blocks' pixels:
    each edge column then shows its own content, and the two halves' columns
    on either side of a seam are drawn from the same colours."""
    side = rgb.shape[0]
    halves = [np.ascontiguousarray(rgb[:, i * side:(i + 1) * side]) for i in (0, 1)]
    blocks = [_blocks(half) for half in halves]
    edges = np.concatenate([b[:, column] for b in blocks for column in (0, -1)], axis=1)
    edge_a, edge_b = _dark_and_bright(edges)
    out = []
    for half, half_blocks in zip(halves, blocks):
        a, b = _dark_and_bright(half_blocks)
        a[:, 0] = a[:, -1] = edge_a
        b[:, 0] = b[:, -1] = edge_b
        out.append(_encode(half, a, b))
    return out


def _encode(rgb, a, b):
    """The texture of rgb with the blocks' colours a and b, (n, n, 3) each,
    and each pixel's modulation chosen against them."""
    side = rgb.shape[0]
    n = side // 4
    a5 = np.clip(np.rint(a[..., :2] * 31 / 255), 0, 31).astype(np.int64)
    a4 = np.clip(np.rint(a[..., 2] * 15 / 255), 0, 15).astype(np.int64)
    b5 = np.clip(np.rint(b * 31 / 255), 0, 31).astype(np.int64)
    a_col = np.stack([_expand(a5[..., 0], 5), _expand(a5[..., 1], 5),
                      _expand((a4 << 1) | (a4 >> 3), 5)], axis=-1)
    b_col = np.stack([_expand(b5[..., 0], 5), _expand(b5[..., 1], 5), _expand(b5[..., 2], 5)], axis=-1)

    a16 = _spread(a_col, side)
    b16 = _spread(b_col, side)
    target = rgb.astype(np.int32)
    best = np.zeros((side, side), np.int64)
    best_err = None
    for bits, m in enumerate((0, 3, 5, 8)):
        value = (a16 * (8 - m) + b16 * m + 64) // 128
        err = ((value - target) ** 2).sum(axis=-1)
        if best_err is None:
            best_err = err
        else:
            better = err < best_err
            best = np.where(better, bits, best)
            best_err = np.where(better, err, best_err)

    mod = best.reshape(n, 4, n, 4).transpose(0, 2, 1, 3).reshape(n, n, 16)
    shifts = (2 * np.arange(16)).astype(np.int64)
    mod_word = (mod << shifts).sum(axis=-1)
    colour_word = ((1 << 15) | (a5[..., 0] << 10) | (a5[..., 1] << 5) | (a4 << 1)
                   | (1 << 31) | (b5[..., 0] << 26) | (b5[..., 1] << 21) | (b5[..., 2] << 16))
    by, bx = np.meshgrid(np.arange(n), np.arange(n), indexing="ij")
    offsets = _morton(bx.astype(np.int64), by.astype(np.int64))
    words = np.zeros((n * n, 2), np.uint32)
    words[offsets.ravel(), 0] = mod_word.ravel().astype(np.uint32)
    words[offsets.ravel(), 1] = colour_word.ravel().astype(np.uint32)
    return words.astype("<u4").tobytes()


def decode(data, side):
    """Opaque decode, as the application's decoder does it (for previews)."""
    n = side // 4
    words = np.frombuffer(data, "<u4").reshape(n * n, 2).astype(np.int64)
    by, bx = np.meshgrid(np.arange(n), np.arange(n), indexing="ij")
    order = _morton(bx.astype(np.int64), by.astype(np.int64))
    mod_word = words[order, 0]
    colour = words[order, 1]
    assert np.all(colour & 0x8000) and np.all(colour & 0x80000000), "opaque blocks only"
    a4 = (colour >> 1) & 15
    a_col = np.stack([_expand((colour >> 10) & 31, 5), _expand((colour >> 5) & 31, 5),
                      _expand((a4 << 1) | (a4 >> 3), 5)], axis=-1)
    b_col = np.stack([_expand((colour >> 26) & 31, 5), _expand((colour >> 21) & 31, 5),
                      _expand((colour >> 16) & 31, 5)], axis=-1)
    a16 = _spread(a_col, side)
    b16 = _spread(b_col, side)
    bits = (mod_word[..., None] >> (2 * np.arange(16))) & 3
    bits = bits.reshape(n, n, 4, 4).transpose(0, 2, 1, 3).reshape(side, side)
    m = np.array([0, 3, 5, 8])[bits][..., None]
    return ((a16 * (8 - m) + b16 * m + 64) // 128).astype(np.uint8)
