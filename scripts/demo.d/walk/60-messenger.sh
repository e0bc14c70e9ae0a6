# shellcheck shell=bash
# /stopmessenger: nothing without a running service; with one, the question
# (answered Yes here by a helper), the skinned wait form, then the service
# stopped and set to manual start.
demo_prepare
messengerctl remove >/dev/null 2>&1 || true
nmb_step "no Messenger service: no question, only the 100 ms pause" /stopmessenger
demo_run "Messenger running: the question is answered Yes, the wait form shows for about 2 s" /stopmessenger
