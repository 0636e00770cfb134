// Built-in tables of N_A<sigma v> (cm^3 mol^-1 s^-1) of the twelve
// thermonuclear reactions on a grid of 60 temperatures (10^9 K), with the
// source tag of each table.
#pragma once
#include "platform/array.hpp"

namespace bbn {

inline constexpr int n_grid = 60;

using RateGrid = Vec<double, n_grid>;

// Grid temperatures, ascending, 0.001 to 10.
extern const RateGrid t9_tab;

// Rate tables, entry i at t9_tab(i).
extern const RateGrid svm_npg_tab;
extern const RateGrid svm_dpg_tab;
extern const RateGrid svm_ddn_tab;
extern const RateGrid svm_ddp_tab;
extern const RateGrid svm_tdn_tab;
extern const RateGrid svm_tag_tab;
extern const RateGrid svm_hnp_tab;
extern const RateGrid svm_hdp_tab;
extern const RateGrid svm_hag_tab;
extern const RateGrid svm_lpa_tab;
extern const RateGrid svm_bnp_tab;
extern const RateGrid svm_tpg_tab;

// Five-character source tags of the tables.
extern const char ch_npg[6];
extern const char ch_dpg[6];
extern const char ch_ddn[6];
extern const char ch_ddp[6];
extern const char ch_tdn[6];
extern const char ch_tag[6];
extern const char ch_hnp[6];
extern const char ch_hdp[6];
extern const char ch_hag[6];
extern const char ch_lpa[6];
extern const char ch_bnp[6];
extern const char ch_tpg[6];

}  // namespace bbn
