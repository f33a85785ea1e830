# The fuzz programs, their seeds and their input sizes, for scripts/fuzz and
# for the replay of seeds and kept findings that the tests run (replay.sh).
# Sourced, not run. The caller sets:
#   root   the source tree
#   tools  the folder of the plain build's report-tool and archive-tool
#   work   a scratch folder for what seeds share (the layout database)
fuzz_programs=(gif_fuzz brp_fuzz zip_fuzz billing_fuzz layout_fuzz pdf_fuzz expr_fuzz ini_fuzz
               detect_fuzz picture_fuzz truetype_fuzz connect_fuzz render_fuzz layout_edit_fuzz)

# The fuzz/ folder of a program's sources.
fuzz_dir() { # program
  case $1 in
    gif_fuzz) echo picture/fuzz ;;
    brp_fuzz | render_fuzz) echo report/pages/fuzz ;;
    zip_fuzz | detect_fuzz) echo archive/fuzz ;;
    billing_fuzz) echo billing/fuzz ;;
    layout_fuzz) echo report/engine/fuzz ;;
    pdf_fuzz | truetype_fuzz) echo platform/print/fuzz ;;
    expr_fuzz) echo report/expr/fuzz ;;
    ini_fuzz) echo platform/core/fuzz ;;
    picture_fuzz) echo platform/graphics/fuzz ;;
    connect_fuzz) echo platform/data/fuzz ;;
    layout_edit_fuzz) echo report/ui/fuzz ;;
    *) echo "fuzz: no program $1" >&2; return 1 ;;
  esac
}

# The inputs kept after a fault they showed was fixed: findings/PROGRAM/ in
# the program's fuzz/ folder.
fuzz_findings() { # program
  local dir
  dir=$(fuzz_dir "$1") || return 1
  echo "$root/$dir/findings/$1"
}

# The seeds of a program: the seeds script beside it and the arguments it takes.
fuzz_seeds() { # program out
  local dir
  dir=$root/$(fuzz_dir "$1") || return 1
  export LAYOUT_FUZZ_DB=$work/layout.db
  case $1 in
    brp_fuzz | render_fuzz) "$dir/seeds.sh" "$2" "$tools/report-tool" ;;
    zip_fuzz) "$dir/seeds.sh" "$2" "$tools/archive-tool" ;;
    detect_fuzz) "$dir/detect_seeds.sh" "$2" "$tools/archive-tool" ;;
    layout_fuzz) "$dir/seeds.sh" "$2" "$LAYOUT_FUZZ_DB" "$tools/report-tool" ;;
    pdf_fuzz)
      [[ -f $LAYOUT_FUZZ_DB ]] || "$root/report/engine/fuzz/seeds.sh" "$work/layout-seeds" "$LAYOUT_FUZZ_DB"
      "$dir/seeds.sh" "$2" "$tools/report-tool" "$LAYOUT_FUZZ_DB" ;;
    truetype_fuzz) "$dir/truetype_seeds.sh" "$2" ;;
    *) "$dir/seeds.sh" "$2" ;;
  esac
}

# The longest input a program is given. Layouts reach 128 KiB: a value
# nested 60,000 levels deep takes 120 KB of brackets.
fuzz_max_len() { # program
  case $1 in
    gif_fuzz) echo 4096 ;;
    layout_fuzz) echo 131072 ;;
    brp_fuzz | render_fuzz | zip_fuzz | pdf_fuzz | detect_fuzz | truetype_fuzz) echo 40000 ;;
    *) echo 8192 ;;
  esac
}
