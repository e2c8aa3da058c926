#!/usr/bin/env perl
# Every header of src/ that an object was compiled from must be one its
# include roots offer: "lib/x.h" found under one of the object's -I folders.
# A quoted include is looked up beside the including file first, so
# "../sync/x.h" or a full path compiles in any library; this reads what the
# compiler itself recorded (the build's dependency log) and the flags each
# source was compiled with (compile_commands.json), so no spelling, macro or
# line continuation hides an include.
#
# Usage: reached_headers.pl BUILD SOURCE NINJA [--build TARGET] [--only OBJECT]
#   --build: build TARGET first with NINJA (a probe outside the default build);
#   --only: look at that object alone, and do not ask for the others.
use strict;
use warnings;
use Cwd qw(realpath);
use JSON::PP;
use Text::ParseWords qw(shellwords);

my ($build, $source, $ninja, @rest) = @ARGV;
die "usage: $0 BUILD SOURCE NINJA [--build TARGET] [--only OBJECT]\n" unless $ninja;
my ($target, $only);
while (@rest) {
  my $opt = shift @rest;
  if ($opt eq "--build") { $target = shift @rest }
  elsif ($opt eq "--only") { $only = shift @rest }
  else { die "$0: unknown option $opt\n" }
}
$build = realpath($build);
$source = realpath($source);
chdir $build or die "$0: cannot enter $build\n";
if (defined $target) {
  system($ninja, $target) == 0 or die "$0: building $target failed\n";
}

# Object -> [source, include folders].
my %objects;
{
  open(my $fh, "<", "compile_commands.json") or die "$0: no compile_commands.json in $build\n";
  my $entries = decode_json(do { local $/; <$fh> });
  for my $entry (@$entries) {
    my @args = exists $entry->{arguments} ? @{$entry->{arguments}} : shellwords($entry->{command});
    my ($object, @dirs);
    for (my $i = 0; $i < @args; $i++) {
      my $arg = $args[$i];
      if ($arg eq "-o") { $object = $args[++$i] }
      elsif ($arg =~ /^-(?:I|isystem|iquote|idirafter)$/) { push @dirs, $args[++$i] }
      elsif ($arg =~ /^-(?:I|isystem|iquote|idirafter)(.+)$/) { push @dirs, $1 }
    }
    next unless defined $object;
    my @absolute = map { m{^/} ? $_ : "$entry->{directory}/$_" } @dirs;
    $objects{$object} = [$entry->{file}, \@absolute];
  }
}
die "$0: $only is not in compile_commands.json\n" if defined $only && !$objects{$only};

# Object -> headers, read from the dependency log itself (format 4) rather
# than through "ninja -t deps", which truncates a log it finds cut short, as
# it is while a build runs.
my %deps;
{
  open(my $fh, "<:raw", ".ninja_deps") or die "$0: no .ninja_deps in $build (a Ninja build, built)\n";
  my $log = do { local $/; <$fh> };
  close $fh;
  my ($magic, $version) = unpack("a12 V", $log);
  die "$0: .ninja_deps is not a dependency log of format 4\n" unless $magic eq "# ninjadeps\n" && $version == 4;
  my ($at, @paths, %inputs) = (16);
  while ($at + 4 <= length $log) {
    my $head = unpack("V", substr($log, $at, 4));
    my $size = $head & 0x7fffffff;
    last if $at + 4 + $size > length $log;    # a record still being written
    my $body = substr($log, $at + 4, $size);
    if ($head & 0x80000000) {
      my ($out, undef, undef, @ids) = unpack("V*", $body);
      $inputs{$out} = \@ids;                  # a later record replaces an earlier one
    } else {
      push @paths, substr($body, 0, $size - 4) =~ s/\0+$//r;
    }
    $at += 4 + $size;
  }
  for my $out (keys %inputs) {
    next unless defined $paths[$out];
    $deps{$paths[$out]} = [map { $paths[$_] // () } @{$inputs{$out}}];
  }
}

my %real;
my $failed = 0;
my @missing;
for my $object (sort keys %objects) {
  next if defined $only && $object ne $only;
  my ($file, $dirs) = @{$objects{$object}};
  # Sources made in the build tree (moc's, the probes with planted includes)
  # are looked at only when asked for.
  next if !defined $only && index($file, "$build/") == 0;
  my $shown = $file =~ s{^\Q$source\E/}{}r;
  unless ($deps{$object}) {
    # The libraries and programs are built by default; a test or probe
    # object may be left out of a partial build.
    push @missing, $shown if $shown =~ m{^(?:src|apps)/} || defined $only;
    next;
  }
  for my $dep (@{$deps{$object}}) {
    my $path = $real{$dep} //= (realpath($dep =~ m{^/} ? $dep : "$build/$dep") // "");
    my ($lib, $header) = $path =~ m{^\Q$source\E/src/([^/]+)/(.+\.[^/.]+)$} or next;
    next if $path eq $file;
    next if grep { -e "$_/$lib/$header" } @$dirs;
    print "$shown: reaches src/$lib/$header, which its include roots do not offer"
      . " (a library above it, or a private header, included by a path from the file)\n";
    $failed = 1;
  }
}
if (@missing) {
  print "not built yet (build everything first): $_\n" for @missing;
  $failed = 1;
}
exit $failed;
