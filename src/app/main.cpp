// Meshmorph: starts Qt and runs the application object.

#include "platform/qt/Application.h"
#include "viewer/MeshmorphApp.h"
#include "viewer/Resources.h"

namespace {
viewer::CMeshmorphApp theApp;
}

int main(int argc, char** argv) { return platform::RunApplication(argc, argv, viewer::kApplicationName); }
