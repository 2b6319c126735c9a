# Sourced by every shell tool: its usage is the comment block at the top of the script
# (from the second line to the first line that is not a comment), so that the text a user
# reads and the text a maintainer edits are one.

# The usage, on standard output.
print_usage() {  # script
  sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$1"
}

# The project's version, MAJOR.MINOR.PATCH, from its one home: the file VERSION.
project_version() {
  cat "$(dirname "${BASH_SOURCE[0]}")/../../VERSION"
}

# Arguments that ask about the tool rather than for a run are answered before anything
# else, wherever they stand: -h and --help print the usage on standard output and exit 0;
# otherwise --version prints the tool's name and the project's version and exits 0.
answer_questions() {  # script arguments...
  local script=$1 argument
  shift
  for argument; do
    case "$argument" in
      -h|--help) print_usage "$script"; exit 0 ;;
    esac
  done
  for argument; do
    case "$argument" in
      --version) echo "$(basename "$script") $(project_version)"; exit 0 ;;
    esac
  done
}

# A command line the tool cannot run: the reason, an empty line and the usage on standard
# error, exit status 2.
refuse_usage() {  # script reason
  { echo "$(basename "$1"): $2"; echo; print_usage "$1"; } >&2
  exit 2
}
