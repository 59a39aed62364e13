/* Preloaded into the application by the quit tests: the window's close
   never returns, as when a library's thread waits for a wake-up that was
   lost. The application's teardown bound must end the process anyway. */
#include <unistd.h>

void SDL_DestroyWindow(void* window)
{
    (void)window;
    for (;;)
        pause();
}
