"""What the server says about a player: level texts and the judge alignment."""
from typing import Tuple

_PERFORMER_LEVELS = ((100, "Legend"), (25, "Virtuoso"), (5, "Apprentice"), (0, "Novice"))
_JUDGE_LEVELS = ((100, "Maestro"), (25, "Connoisseur"), (5, "Critic"), (0, "Rookie"))


def _level(table: Tuple[Tuple[int, str], ...], count: int) -> str:
    return next(text for threshold, text in table if count >= threshold)


def performer_level(performances: int) -> str:
    return _level(_PERFORMER_LEVELS, performances)


def judge_level(sessions_judged: int) -> str:
    return _level(_JUDGE_LEVELS, sessions_judged)


def alignment(score_sum: int, scores_given: int) -> int:
    """0 (every score 1: fierce) to 100 (every score 10: friendly); 50 before
    the first score."""
    if scores_given <= 0:
        return 50
    mean = score_sum / scores_given
    return max(0, min(100, round((mean - 1.0) / 9.0 * 100.0)))
