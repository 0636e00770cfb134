# Mass fractions of the eight nuclides against the photon temperature, from
# the abundance-evolution csv written by bbn --evolution.
# Usage: gnuplot -c plots/evolution.gp EVOLUTION.csv OUTPUT.png [TITLE]
if (ARGC < 2) { print "usage: gnuplot -c evolution.gp EVOLUTION.csv OUTPUT.png [TITLE]"; exit status 2 }

set terminal pngcairo size 800,600 enhanced font "Sans,11"
set output ARG2
set datafile separator comma

plot_title = (ARGC >= 3) ? ARG3 : "Abundance evolution ({/Symbol W}_b h^2 = 0.02225, N_{/Symbol n} = 3, {/Symbol t}_n = 879.5 s)"
set title plot_title
set logscale xy
set format x "10^{%L}"
set format y "10^{%L}"
# Temperature falls as time runs: hot on the left.
set xrange [1.2e11:3e7]
set yrange [1e-20:3]
set xlabel "photon temperature T (K)"
set ylabel "mass fraction A_k y_k"
set grid xtics ytics mxtics lw 0.5 lc rgb "#dddddd"
set key outside right center box spacing 1.2

pos(x) = x > 0 ? x : NaN
plot ARG1 skip 1 using 3:(pos($6))  with lines lw 2 lc rgb "#1f77b4" title "n", \
     ''   skip 1 using 3:(pos($7))  with lines lw 2 lc rgb "#000000" title "p", \
     ''   skip 1 using 3:(pos($8))  with lines lw 2 lc rgb "#d62728" title "D", \
     ''   skip 1 using 3:(pos($9))  with lines lw 2 lc rgb "#9467bd" title "T", \
     ''   skip 1 using 3:(pos($10)) with lines lw 2 lc rgb "#ff7f0e" title "^3He", \
     ''   skip 1 using 3:(pos($11)) with lines lw 2 lc rgb "#2ca02c" title "^4He", \
     ''   skip 1 using 3:(pos($12)) with lines lw 2 lc rgb "#8c564b" title "^7Li", \
     ''   skip 1 using 3:(pos($13)) with lines lw 2 lc rgb "#e377c2" title "^7Be"
