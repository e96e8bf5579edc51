/*
 * Prints the message before SDL_Quit; exit then runs atexit handlers and flushes open streams.
 */
#include "platform/stop.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

void stopWithMessage(const char* name, const char* format, va_list args) {
    fprintf(stderr, "%s: ", name);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    SDL_Quit();
    exit(1);
}
