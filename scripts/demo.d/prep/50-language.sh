# shellcheck shell=bash
# The sample language library in the install folder: every start of the
# program lets it write language.ini there, in the language of "lang".
language_reset() { cp "$BIN/language.dll" "$INSTALL_DIR_UNIX/"; }
DEMO_RESET_HOOKS+=(language_reset)
