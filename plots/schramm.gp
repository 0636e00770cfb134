# Primordial abundances against the baryon-to-photon ratio, from the csv of
# a scan: bbn --scan-eta10 FROM:TO:COUNT --format csv.
# Usage: gnuplot -c plots/schramm.gp SCAN.csv OUTPUT.png [TITLE]
if (ARGC < 2) { print "usage: gnuplot -c schramm.gp SCAN.csv OUTPUT.png [TITLE]"; exit status 2 }

set terminal pngcairo size 800,600 enhanced font "Sans,11"
set output ARG2
set datafile separator comma

# eta10 of the default run: Omega_b h^2 = 0.02225 from the microwave background.
eta_cmb = 6.0923
set arrow 1 from eta_cmb, graph 0 to eta_cmb, graph 1 nohead dt 2 lc rgb "#777777"

plot_title = (ARGC >= 3) ? ARG3 : "Primordial abundances (N_{/Symbol n} = 3, {/Symbol t}_n = 879.5 s)"
set multiplot title plot_title
set logscale x
# The scan's own span, with a little room at both ends.
stats ARG1 skip 1 using 2 nooutput
set xrange [STATS_min / 1.03 : STATS_max * 1.03]
set xtics (0.5, 1, 2, 5, 10, 20)
set grid xtics ytics lw 0.5 lc rgb "#dddddd"
set lmargin 12
set rmargin 4

# Helium-4 varies slowly: linear mass fraction on top.
set tmargin at screen 0.92
set bmargin at screen 0.66
set format x ""
set ylabel "Y_p (^4He mass fraction)"
set format y "%.3f"
set key top left
set label 1 "{/Symbol W}_b h^2 = 0.02225 (CMB)" at eta_cmb, graph 0.12 offset 0.6,0 left tc rgb "#555555" font "Sans,9"
plot ARG1 skip 1 using 2:6 with linespoints lw 2 pt 7 ps 0.5 lc rgb "#2ca02c" title "^4He"

# The ratios span six decades: logarithmic below.
set tmargin at screen 0.63
set bmargin at screen 0.10
unset label 1
set format x "%g"
set xlabel "{/Symbol h}_{10} = 10^{10} n_b / n_{/Symbol g}"
set logscale y
set autoscale y
set format y "10^{%L}"
set ylabel "number ratio to H"
set key top right
plot ARG1 skip 1 using 2:7 with linespoints lw 2 pt 7 ps 0.5 lc rgb "#d62728" title "D/H", \
     ''   skip 1 using 2:8 with linespoints lw 2 pt 7 ps 0.5 lc rgb "#ff7f0e" title "^3He/H (with T)", \
     ''   skip 1 using 2:9 with linespoints lw 2 pt 7 ps 0.5 lc rgb "#8c564b" title "^7Li/H (with ^7Be)"
unset multiplot
