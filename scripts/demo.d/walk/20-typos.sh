# shellcheck shell=bash
# Mistyped switches run nothing, as the switch rules say; the log names
# each parameter that matched no switch.
demo_run "mistyped switches run nothing; the log names each parameter that matches no switch" /instal install /install:1
