// Engine services for fuzz targets: printing is dropped, errors throw hxException.
#pragma once

// Installs the services and starts the library once per process.
void FuzzStartLibrary();
