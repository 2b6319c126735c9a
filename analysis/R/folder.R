# The whole analysis of one results folder: reads and checks its files, writes joint.csv
# (the joint check of a planar run, before diagnostics.csv, whose presence marks an analysed
# folder), diagnostics.csv, diagnostics.txt, and with `pictures` the PNG plots and
# overview.png (draw_pictures) into it, prints one line per file read or written, and
# returns what it read (read_results) with the diagnostics table as `diagnostics`, the joint
# table as `joint` and the warm-up as `warmup`. Needs files.R, targets.R, diagnostics.R and
# plots.R.
analyse_folder <- function(folder, requested_warmup, pictures = TRUE) {
  progress <- function(line) cat(line, "\n", sep = "")
  results <- read_results(folder, progress)
  progress(paste0("kind of ", folder, ": ", kind_title(results)))
  warmup <- warmup_of(results, requested_warmup)
  progress(paste0("warm-up: the first ", warmup, " states of each chain dropped"))
  table <- analysis_step("the sampler check", results,
                         function() diagnostics_table(results, warmup))
  results$joint <- analysis_step("the joint check", results,
                                 function() joint_table(results, warmup))
  text <- diagnostics_text(results, table)
  joint <- file.path(folder, joint_file)
  progress(paste0("writing ", joint))
  write_diagnostics_csv(results$joint, joint)
  csv <- file.path(folder, "diagnostics.csv")
  progress(paste0("writing ", csv))
  write_diagnostics_csv(table, csv)
  txt <- file.path(folder, "diagnostics.txt")
  progress(paste0("writing ", txt))
  writeLines(text, txt)
  results$diagnostics <- table
  results$warmup <- warmup
  if (pictures) draw_pictures(results, progress)
  invisible(results)
}

# The PNG plots and overview.png of a folder analysed by analyse_folder.
draw_pictures <- function(results, progress) {
  write_plots(results, results$warmup, progress)
  write_overview(results, results$diagnostics, progress)
}
