// Engine services for fuzz targets: printing is dropped, errors throw hxException.
#pragma once

// Installs the services and starts the library once per process; called for every input, it
// also forgets what the last input printed.
void FuzzStartLibrary();
