#!/usr/bin/env bash
# Runs a trial of a gate (`make run`, `make run-remote`) and names how it
# ended by its exit status. A refusal or a hang-up is what a trial is often
# for, not a broken build, so make hears of a failure only when the gate
# could not run or start, or died.
"$@"
status=$?
case $status in
  0) ending="let through" ;;
  1) ending="could not run" ;;
  2) ending="refused" ;;
  3) ending="hung up" ;;
  4) ending="start-up error" ;;
  *) ending="no outcome of the gate's (a signal, or the program could not start)" ;;
esac
echo "The gate's run ended with status $status: $ending."
case $status in
  0 | 2 | 3) exit 0 ;;
  *) exit "$status" ;;
esac
