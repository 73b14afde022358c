/*
 * Hands the command line to the start-up, which never returns.
 */
#include "app/app_run.h"

int main(int argc, char** argv) { qm::app::app_run(argc, argv); }
