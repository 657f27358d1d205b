/*
 * Hands the command line to runApplication and returns its result as exit status.
 */
#include "app/shell/Startup.h"

int main(int argc, char** argv) {
    return qz::app::runApplication(argc, argv);
}
