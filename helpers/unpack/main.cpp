/*
 * Passes the arguments after the program's name and the standard streams to runUnpack.
 */
#include "UnpackCommand.h"

#include <unistd.h>

int main(int argc, char **argv)
{
    return quillo::unpack::runUnpack({argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)},
                                     STDOUT_FILENO, STDERR_FILENO);
}
