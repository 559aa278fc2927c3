# shellcheck shell=bash
# Sourced by the tests that run things in a Japanese and an English locale:
#   source tests/desktop/locales.sh DIR
# Makes ja_JP.UTF-8 and en_US.UTF-8 in DIR with localedef and points
# LOCPATH there (glibc then looks nowhere else), so the test needs no locale
# of the system's and changes none.
locales_dir=$1
mkdir -p "$locales_dir"
for locale_name in ja_JP en_US; do
  localedef -i "$locale_name" -f UTF-8 "$locales_dir/$locale_name.UTF-8" >/dev/null 2>&1 || {
    echo "FAIL: cannot make the $locale_name.UTF-8 locale with localedef (the locales package)" >&2
    exit 1
  }
done
export LOCPATH=$locales_dir
