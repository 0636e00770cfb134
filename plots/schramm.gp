# Primordial abundances against the baryon-to-photon ratio, from the csv of
# a scan: bbn --scan-eta10 FROM:TO:COUNT --format csv, with the observed
# abundances and the microwave-background baryon density as 1-sigma bands,
# and, when a Monte Carlo was run along the scan (plots/mc_band.sh), the
# theory band mean +- sd of each abundance.
# Usage: gnuplot -c plots/schramm.gp SCAN.csv OUTPUT.png [TITLE [MC.csv]]
# (an empty TITLE keeps the default one). Columns are found by their names
# in the header rows.
if (ARGC < 2) { print "usage: gnuplot -c schramm.gp SCAN.csv OUTPUT.png [TITLE [MC.csv]]"; exit status 2 }

set terminal pngcairo size 800,600 enhanced font "Sans,11"
set output ARG2
set datafile separator comma
mc = (ARGC >= 4 && strlen(ARG4) > 0) ? ARG4 : ""

# The number of each named column of a csv file, from its header row: the
# variable col_NAME (the first row is then skipped as a header).
header(file) = system("head -n 1 '" . file . "' | tr -d '\r' | tr ',' ' '")
scan_header = header(ARG1)
do for [i = 1:words(scan_header)] { eval sprintf("col_%s = %d", word(scan_header, i), i) }
if (mc ne "") {
    mc_header = header(mc)
    do for [i = 1:words(mc_header)] { eval sprintf("mc_%s = %d", word(mc_header, i), i) }
}

# The helium-4 mass fraction with the atomic masses of 4He and 1H, from
# Yp = 4 y(4He) (bbn's yp_mass), and its slope: the band of a Monte Carlo
# comes as mean +- sd of 4 y(4He), and over so narrow a band the map is
# linear (its curvature moves the mean by some 1e-10).
m_he4 = 4.00260325413
m_h1 = 1.00782503223
y_mass(x) = (x / 4.0 * m_he4) / (x / 4.0 * m_he4 + (1.0 - x) * m_h1)
y_mass_slope(x) = m_he4 * m_h1 / 4.0 / (x / 4.0 * m_he4 + (1.0 - x) * m_h1)**2

# --- Observed values (1 sigma) ---------------------------------------------
# Helium-4 from metal-poor H II regions (Aver et al. 2021).
yp_obs = 0.2453
yp_err = 0.0034
# Deuterium from quasar absorption systems (Cooke, Pettini & Steidel 2018).
dh_obs = 2.527e-5
dh_err = 0.030e-5
# Lithium-7 from metal-poor halo stars (Sbordone et al. 2010), quoted as
# A(Li) = log10(Li/H) + 12; the band is asymmetric in Li/H.
ali_obs = 2.199
ali_err = 0.086
li_lo = 10.0**(ali_obs - ali_err - 12.0)
li_hi = 10.0**(ali_obs + ali_err - 12.0)
# Baryon density from the microwave background (Planck 2018):
# Omega_b h^2 = 0.0224 +- 0.0001. The eta10 values are the ones bbn itself
# gives a density quoted from the microwave background, read from the eta10
# column of `bbn --omega-b-h2 X --format csv` for X = 0.0223, 0.0224, 0.0225:
# the baryon-to-photon ratio of the run, X / 3.65277e-3 (the run's
# Omega_b h^2, 0.99398 X, is n_b times one atomic mass unit).
eta_cmb_lo = 6.104963389591274
eta_cmb    = 6.132339907033387
eta_cmb_hi = 6.1597164244755005

# --- Colours ---------------------------------------------------------------
c_he4 = "#2ca02c"
c_d   = "#d62728"
c_he3 = "#ff7f0e"
c_li  = "#8c564b"
c_cmb = "#1f77b4"
# The microwave-background band runs through all three panels, behind the
# curves, with its central value dashed; it is too narrow on a wide scan to
# show as more than a strip, so it gets a border too.
set object 1 rect from first eta_cmb_lo, graph 0 to first eta_cmb_hi, graph 1 \
    behind clip fc rgb c_cmb fs transparent solid 0.35 border lc rgb c_cmb lw 0.5
set arrow 1 from first eta_cmb, graph 0 to first eta_cmb, graph 1 nohead back dt 2 lw 0.8 lc rgb c_cmb

plot_title = (ARGC >= 3 && strlen(ARG3) > 0) ? ARG3 : "Primordial abundances (N_{/Symbol n} = 3, {/Symbol t}_n = 879.5 s)"
set multiplot title plot_title
set logscale x
# The scan's own span, with a little room at both ends.
stats ARG1 skip 1 using col_eta10 nooutput
set xrange [STATS_min / 1.03 : STATS_max * 1.03]
set xtics (0.5, 1, 2, 5, 10, 20)
set grid xtics ytics lw 0.5 lc rgb "#dddddd"
set lmargin 12
set rmargin 3
set format x ""
set key font "Sans,9" spacing 1.25 samplen 2 reverse Left opaque box lc rgb "#cccccc"
# The observed bands are curves over the x range, so that the autoscaled
# y ranges always hold them; the '+' file samples the x range.
set samples 2

# Helium-4 varies slowly: linear scale on top. The observations measure the
# helium mass fraction, so the curve is bbn's yp_mass, the mass fraction
# with the atomic masses, not its Yp = 4 y(4He), the fraction of nucleons
# bound in helium-4 (0.0013 larger: a helium-4 atom weighs less than four
# hydrogen atoms).
set tmargin at screen 0.925
set bmargin at screen 0.685
set ylabel "Y_p (mass fraction)"
set format y "%.3f"
set key bottom right
if (mc ne "") {
plot '+' using 1:(yp_obs - yp_err):(yp_obs + yp_err) with filledcurves \
         fc rgb c_he4 fs transparent solid 0.25 noborder \
         title sprintf("Aver et al. 2021: Y_p = %.4f ± %.4f", yp_obs, yp_err), \
     keyentry with filledcurves fc rgb c_cmb fs transparent solid 0.35 \
         title "Planck 2018: {/Symbol W}_b h^2 = 0.0224 ± 0.0001", \
     mc skip 1 using mc_eta10:(y_mass(column(mc_Yp_mean)) - y_mass_slope(column(mc_Yp_mean)) * column(mc_Yp_sd)):\
         (y_mass(column(mc_Yp_mean)) + y_mass_slope(column(mc_Yp_mean)) * column(mc_Yp_sd)) with filledcurves \
         fc rgb c_he4 fs transparent solid 0.55 noborder title "theory: Monte Carlo mean ± sd", \
     ARG1 skip 1 using col_eta10:col_yp_mass with linespoints lw 2 pt 7 ps 0.5 lc rgb c_he4 \
         title "Y_p: ^4He mass fraction (atomic masses)"
} else {
plot '+' using 1:(yp_obs - yp_err):(yp_obs + yp_err) with filledcurves \
         fc rgb c_he4 fs transparent solid 0.25 noborder \
         title sprintf("Aver et al. 2021: Y_p = %.4f ± %.4f", yp_obs, yp_err), \
     keyentry with filledcurves fc rgb c_cmb fs transparent solid 0.35 \
         title "Planck 2018: {/Symbol W}_b h^2 = 0.0224 ± 0.0001", \
     ARG1 skip 1 using col_eta10:col_yp_mass with linespoints lw 2 pt 7 ps 0.5 lc rgb c_he4 \
         title "Y_p: ^4He mass fraction (atomic masses)"
}

# Deuterium and helium-3: logarithmic.
set tmargin at screen 0.665
set bmargin at screen 0.395
set logscale y
set autoscale y
set format y "10^{%L}"
set ylabel "number ratio to H"
set key top right width -3
# The deuterium band is about 1 % wide, far less than a pixel on four
# decades: lines along its two edges keep it in sight.
if (mc ne "") {
plot '+' using 1:(dh_obs - dh_err):(dh_obs + dh_err) with filledcurves \
         fc rgb c_d fs transparent solid 0.30 noborder \
         title "Cooke, Pettini \\& Steidel 2018: D/H = (2.527 ± 0.030)×10^{-5}", \
     '+' using 1:(dh_obs - dh_err) with lines lw 1.5 lc rgb "#f09090" notitle, \
     '+' using 1:(dh_obs + dh_err) with lines lw 1.5 lc rgb "#f09090" notitle, \
     mc skip 1 using mc_eta10:(column(mc_D_H_mean) - column(mc_D_H_sd)):(column(mc_D_H_mean) + column(mc_D_H_sd)) \
         with filledcurves fc rgb c_d fs transparent solid 0.45 noborder notitle, \
     mc skip 1 using mc_eta10:(column(mc_He3_H_mean) - column(mc_He3_H_sd)):(column(mc_He3_H_mean) + column(mc_He3_H_sd)) \
         with filledcurves fc rgb c_he3 fs transparent solid 0.45 noborder notitle, \
     ARG1 skip 1 using col_eta10:col_D_H with linespoints lw 2 pt 7 ps 0.5 lc rgb c_d title "D/H", \
     ''   skip 1 using col_eta10:col_He3_H with linespoints lw 2 pt 7 ps 0.5 lc rgb c_he3 title "^3He/H (with T)"
} else {
plot '+' using 1:(dh_obs - dh_err):(dh_obs + dh_err) with filledcurves \
         fc rgb c_d fs transparent solid 0.30 noborder \
         title "Cooke, Pettini \\& Steidel 2018: D/H = (2.527 ± 0.030)×10^{-5}", \
     '+' using 1:(dh_obs - dh_err) with lines lw 1.5 lc rgb "#f09090" notitle, \
     '+' using 1:(dh_obs + dh_err) with lines lw 1.5 lc rgb "#f09090" notitle, \
     ARG1 skip 1 using col_eta10:col_D_H with linespoints lw 2 pt 7 ps 0.5 lc rgb c_d title "D/H", \
     ''   skip 1 using col_eta10:col_He3_H with linespoints lw 2 pt 7 ps 0.5 lc rgb c_he3 title "^3He/H (with T)"
}

# Lithium-7 at the bottom, with the x axis.
set tmargin at screen 0.375
set bmargin at screen 0.105
set format x "%g"
set xlabel "{/Symbol h}_{10} = 10^{10} n_b / n_{/Symbol g}" offset 0,0.3
set ylabel "number ratio to H"
# The stacked exponents of the lithium value need more room per line.
set key top left spacing 1.4 width -9
if (mc ne "") {
plot '+' using 1:(li_lo):(li_hi) with filledcurves \
         fc rgb c_li fs transparent solid 0.30 noborder \
         title sprintf("Sbordone et al. 2010: A(Li) = %.3f ± %.3f, ^7Li/H = (1.58@^{/*0.75 +0.35}_{/*0.75 −0.28})×10^{-10}", ali_obs, ali_err), \
     mc skip 1 using mc_eta10:(column(mc_Li7_H_mean) - column(mc_Li7_H_sd)):(column(mc_Li7_H_mean) + column(mc_Li7_H_sd)) \
         with filledcurves fc rgb c_li fs transparent solid 0.45 noborder notitle, \
     ARG1 skip 1 using col_eta10:col_Li7_H with linespoints lw 2 pt 7 ps 0.5 lc rgb c_li title "^7Li/H (with ^7Be)"
} else {
plot '+' using 1:(li_lo):(li_hi) with filledcurves \
         fc rgb c_li fs transparent solid 0.30 noborder \
         title sprintf("Sbordone et al. 2010: A(Li) = %.3f ± %.3f, ^7Li/H = (1.58@^{/*0.75 +0.35}_{/*0.75 −0.28})×10^{-10}", ali_obs, ali_err), \
     ARG1 skip 1 using col_eta10:col_Li7_H with linespoints lw 2 pt 7 ps 0.5 lc rgb c_li title "^7Li/H (with ^7Be)"
}
unset multiplot
