/* The least a program does to start, print its usage and exit. */
#include <stdio.h>

int main(void)
{
    puts("usage: floor");
    return 0;
}
