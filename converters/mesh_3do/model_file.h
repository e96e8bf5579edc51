// Writing the little-endian ".3do" model file, and reading one back through the program's own
// reader (geometry/mesh.h).
#pragma once

#include <string>

#include "converters/mesh_3do/model.h"

// The file's bytes: counts (vertices, edges, faces), vertex records with each coordinate
// stored as value + MODEL_COORDINATE_OFFSET, edge records, face records.
std::string encodeModel(const Model& model);

// Writes the file whole to a temporary file renamed over path, so that path holds the old
// file or the new one, never a part. Returns false (with errno set) if it cannot be written;
// path is then as it was.
bool writeModelFile(const char* path, const Model& model);

// Reads a model file as the program reads it, coordinates in file units (the stored value less
// MODEL_COORDINATE_OFFSET), but without the program's limit on them: false with the reader's
// message in error if it cannot be read or does not describe a mesh.
bool readModelFile(const char* path, Model& model, std::string& error);
