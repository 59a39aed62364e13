"""The web pages the application opens in the player's browser: the video
tutorial of the help menu ("/psl/tutorialvideo" under the redirect base,
which is this server unless the run names another)."""
from typing import Callable

from aiohttp import web as aioweb

from . import web

TUTORIAL_PATH = "/psl/tutorialvideo"

TUTORIAL_PAGE = """<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Petal Slidehorn: video tutorial</title>
</head>
<body>
<h1>Petal Slidehorn: video tutorial</h1>
<ol>
<li>Slide a finger along the strip on the right side of the instrument: further down plays higher notes.</li>
<li>Blow gently into the microphone to sound the horn, or switch Touch Mode on in the settings.</li>
<li>Hold the upper valve for an octave down and the lower valve for an octave up.</li>
<li>Choose Play a Song on the start screen to preview and practise a song.</li>
<li>On the Arena, press Perform! to play for three judges around the world, or judge others.</li>
</ol>
</body>
</html>
"""


async def tutorial_video(_request: aioweb.Request) -> aioweb.Response:
    return aioweb.Response(text=TUTORIAL_PAGE, content_type="text/html", charset="utf-8")


def add_pages(application: aioweb.Application, wrap: Callable[[web.Handler], web.Handler]) -> None:
    """The pages' routes, each handler given through `wrap`."""
    application.router.add_get(TUTORIAL_PATH, wrap(tutorial_video))
