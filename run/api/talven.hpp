// TALVEN from C++: the one header a caller includes. It holds the records
// of a run (records.hpp), the table of the parameters and their ranges
// (parameters.hpp), how a run or a batch ended (outcome.hpp), runs of many
// points on several threads (runner.hpp), point lists (points.hpp), the
// rate uncertainties (rate_sigma.hpp), sensitivities and Monte Carlo
// (uncertainty.hpp) and tables for CMB codes (cmb_table.hpp). It includes
// no header of the pipeline: its records stay the library's own.
//
//     #include "run/api/talven.hpp"
//     bbn::Runner runner;                       // the machine's cores
//     const bbn::PointOutcome o = runner.run({bbn::default_parameters()}).front();
//     // o.results.yp, o.results.d_h, ...; o.status() is "ok"
//
// Link with talven::talven (CMake: find_package(talven)).
#pragma once

#include "run/api/cmb_table.hpp"
#include "run/api/outcome.hpp"
#include "run/api/parameters.hpp"
#include "run/api/points.hpp"
#include "run/api/rate_sigma.hpp"
#include "run/api/records.hpp"
#include "run/api/runner.hpp"
#include "run/api/uncertainty.hpp"
