"""The web pages the application opens in the player's browser, under the
redirect base (this server unless the run names another): the video
tutorial of the help menu ("/psl/tutorialvideo") and the page of each of the
maker's other products that the "Get" buttons of More from Tarvo open
("/psl/referral/<product>")."""
import html
from typing import Awaitable, Callable

from aiohttp import web as aioweb

from . import web

TUTORIAL_PATH = "/psl/tutorialvideo"
REFERRAL_PATH = "/psl/referral/"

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

# The products of More from Tarvo by the last part of their address: the
# name and the line the screen shows for each.
PRODUCTS = {
    "composer": ("Slidehorn Composer", "Write melodies for the Slidehorn and publish them."),
    "chimes": ("Petal Chimes", "Wind chimes that ring as you breathe."),
    "tuner": ("Tarvo Tuner", "Listens as you play and shows every cent."),
    "beatgarden": ("Beat Garden", "Grow rhythms from seeds of sound."),
    "loopkite": ("Loop Kite", "Layer loops by tilting and tapping."),
}

PRODUCT_PAGE = """<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{name} from Tarvo</title>
</head>
<body>
<h1>{name}</h1>
<p>{blurb}</p>
<p>From Tarvo, the makers of Petal Slidehorn.</p>
</body>
</html>
"""


def page_response(text: str) -> aioweb.Response:
    return aioweb.Response(text=text, content_type="text/html", charset="utf-8")


async def tutorial_video(_request: aioweb.Request) -> aioweb.Response:
    return page_response(TUTORIAL_PAGE)


def product_page(name: str, blurb: str) -> Callable[[aioweb.Request], Awaitable[aioweb.Response]]:
    text = PRODUCT_PAGE.format(name=html.escape(name), blurb=html.escape(blurb))

    async def serve(_request: aioweb.Request) -> aioweb.Response:
        return page_response(text)
    return serve


def add_pages(application: aioweb.Application, wrap: Callable[[web.Handler], web.Handler]) -> None:
    """The pages' routes, each handler given through `wrap`."""
    application.router.add_get(TUTORIAL_PATH, wrap(tutorial_video))
    for product, (name, blurb) in PRODUCTS.items():
        application.router.add_get(REFERRAL_PATH + product, wrap(product_page(name, blurb)))
