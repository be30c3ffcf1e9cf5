// The program entry of vyn-remote.
#include "fenster/start.h"

int main(int argc, char** argv) { return vyn::vynRemoteAusfuehren(argc, argv); }
