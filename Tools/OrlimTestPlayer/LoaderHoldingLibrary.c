/* A library whose constructor never returns: the thread that opens it stays inside the
   loader, holding its lock. It says so on the descriptor ORLIM_TEST_LOADER_HELD_FD names. */
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void StayInsideTheLoader(void)
{
    const char* held = getenv("ORLIM_TEST_LOADER_HELD_FD");
    if (held != NULL)
    {
        const char byte = 1;
        if (write(atoi(held), &byte, 1) != 1)
            _exit(2);
    }
    for (;;)
        pause();
}
