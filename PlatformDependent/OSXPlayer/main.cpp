/*
 * Hands the arguments to PlayerMain and exits with its result.
 */
#include "PlatformDependent/OSXPlayer/PlayerMain.h"

int main(int argc, char** argv)
{
    return PlayerMain(argc, argv);
}
