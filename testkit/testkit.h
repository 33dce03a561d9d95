// Shared helpers of the test suites, all of them for a suite that uses most: one header each
// for temporary directories and mounts, running processes, files, snapshots of a tree,
// generated inputs and the archive builder.
#pragma once

#include "testkit/archive_builder.h"
#include "testkit/files.h"
#include "testkit/process.h"
#include "testkit/snapshot.h"
#include "testkit/temp_dir.h"
#include "testkit/test_data.h"
