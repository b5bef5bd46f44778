// lumadex-fts-check: checks the full-text structures of one index file in a
// process of its own (see platform/fts/fts_check.h).
#include "platform/fts/fts_check.h"

int main(int argc, char** argv) { return fts::CheckProgramMain(argc, argv); }
