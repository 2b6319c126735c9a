#!/usr/bin/env Rscript
# The variants of a study with targets ranked per program and target, as its report ranks
# them, with each variant paired with a reference variant seed by seed.
#
#   Rscript analysis/study/ranking.R RESULTS [REFERENCE]
#
#   RESULTS     a finished study's results folder (its runs.csv is all that is read)
#   REFERENCE   the variant every other is paired with (default: learned)
#   -h, --help  this usage, on standard output
#
# Per program and target: rank (by the median over seeds of bulk ESS per second of the
# chains' processor time, 1 the most), the variant, that median, bulk ESS per draw, the
# seeds whose sampler check passed, and the paired ratio to the reference: the variants of
# one seed share their chains' draws, so each seed's ratio of a figure to the reference's
# on that seed is taken, and their geometric mean over the seeds is shown with the number
# of seeds. Exit status 0, 2 for a command line that is not valid or a study without
# targets.

script_directory <- local({
  argument <- grep("^--file=", commandArgs(trailingOnly = FALSE), value = TRUE)
  # Rscript passes each space of the script's path as "~+~"
  dirname(normalizePath(gsub("~+~", " ", sub("^--file=", "", argument[1]), fixed = TRUE)))
})
source(file.path(script_directory, "runs.R"))

# The usage is the comment block at the top of this file.
usage <- local({
  lines <- readLines(file.path(script_directory, "ranking.R"))
  paste0(sub("^# ?", "", lines[2:(which(!startsWith(lines, "#"))[1] - 1)]), "\n", collapse = "")
})

# The geometric mean over the seeds that both variants ran of figure(variant) /
# figure(reference), and the number of those seeds.
paired_ratio <- function(of, reference, column) {
  seeds <- intersect(of$seed, reference$seed)
  ratios <- vapply(seeds, function(seed)
    of[[column]][of$seed == seed][1] / reference[[column]][reference$seed == seed][1], 0)
  ratios <- ratios[is.finite(ratios) & ratios > 0]
  c(ratio = if (length(ratios)) exp(mean(log(ratios))) else NA, seeds = length(ratios))
}

main <- function(arguments) {
  if (any(arguments %in% c("-h", "--help"))) {
    cat(usage)
    return(0L)
  }
  if (!length(arguments) || length(arguments) > 2) {
    cat(usage, file = stderr())
    return(2L)
  }
  runs <- utils::read.csv(file.path(arguments[1], "runs.csv"), stringsAsFactors = FALSE,
                          colClasses = c(failed_checks = "character", target_parameters = "character"))
  reference_name <- if (length(arguments) == 2) arguments[2] else "learned"
  if (!has_targets(runs)) {
    cat("ranking.R: ", arguments[1], " is not a study with targets: no ranking\n",
        sep = "", file = stderr())
    return(2L)
  }
  ranking <- target_ranking(runs)
  number <- function(x, digits = 3) ifelse(is.na(x), "-", formatC(signif(x, digits), format = "fg",
                                                                    digits = digits, big.mark = ""))
  for (unit in unique(paste(ranking$program, ranking$target))) {
    rows <- ranking[paste(ranking$program, ranking$target) == unit, ]
    chosen <- runs[runs$program == rows$program[1] & runs$target == rows$target[1], ]
    reference <- chosen[chosen$variant == reference_name, ]
    cat(sprintf("%s, target %s, seeds %s:\n", rows$program[1], rows$target[1],
                paste(sort(unique(chosen$seed)), collapse = " ")))
    cat(sprintf("  %4s  %-12s %12s %10s %13s %10s %7s  %s\n", "rank", "variant", "bulk ESS/s",
                paste0("/", substr(reference_name, 1, 9)), "bulk ESS/draw",
                paste0("/", substr(reference_name, 1, 9)), "passes", "failed checks"))
    for (k in seq_len(nrow(rows))) {
      of <- chosen[chosen$variant == rows$variant[k], ]
      per_second <- paired_ratio(of, reference, "ess_bulk_per_second")
      per_draw <- paired_ratio(of, reference, "ess_bulk_per_draw")
      cat(sprintf("  %4s  %-12s %12s %10s %13s %10s %7s  %s\n", rows$rank[k], rows$variant[k],
                  number(rows$per_second[k]), number(per_second[["ratio"]]),
                  number(rows$per_draw[k]), number(per_draw[["ratio"]]),
                  paste0(rows$passes[k], "/", rows$runs[k]), rows$failed[k]))
    }
  }
  if (!nrow(reference))
    cat("(no variant '", reference_name, "' in the study: no ratios)\n", sep = "")
  0L
}

quit(status = main(commandArgs(trailingOnly = TRUE)), save = "no")
