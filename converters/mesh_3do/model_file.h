// Reading and writing the little-endian ".3do" model file.
#pragma once

#include <string>

#include "converters/mesh_3do/model.h"

// The file's bytes: counts (vertices, edges, faces), vertex records with each coordinate
// stored as value + MODEL_COORDINATE_OFFSET, edge records, face records.
std::string encodeModel(const Model& model);

// Writes the file in one go. Returns false (with errno set) if it cannot be written.
bool writeModelFile(const char* path, const Model& model);

// Parses a file's bytes. Returns false with a reason if they are short or out of range.
bool decodeModel(const std::string& bytes, Model& model, std::string& error);
