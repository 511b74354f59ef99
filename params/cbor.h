#pragma once

// The CBOR codec in one include: the reader, the writer and typed arrays.
#include "params/cbor_reader.h"
#include "params/cbor_writer.h"
#include "params/typed_array.h"
