#!/usr/bin/perl
# Reads an MDX production index with Perl XBase, an independent reader.
#   xbase_index.pl walk FILE.MDX TAG
#       every entry of the tag in index order: "<key as hex> <record number>"
#   xbase_index.pl find FILE.DBF FILE.MDX TAG   (codes on standard input, one a line)
#       for each code the record an indexed search lands on: "<record number> <code>",
#       or "none" when the search finds nothing
use strict;
use warnings;
use XBase;
use XBase::Index;

my $mode = shift @ARGV or die "usage: xbase_index.pl walk|find ...\n";
if ($mode eq 'walk') {
    my ($mdx, $tag) = @ARGV;
    my $index = XBase::Index->new($mdx, 'tag' => $tag) or die XBase::Index->errstr;
    $index->prepare_select or die $index->errstr;
    while (my ($key, $record) = $index->fetch) {
        print unpack('H*', $key), " $record\n";
    }
    die $index->errstr if $index->errstr;
} elsif ($mode eq 'find') {
    my ($dbf, $mdx, $tag) = @ARGV;
    my $table = XBase->new($dbf) or die XBase->errstr;
    my $cursor = $table->prepare_select_with_index([$mdx, $tag], $tag) or die $table->errstr;
    while (my $code = <STDIN>) {
        chomp $code;
        $cursor->find_eq($code);
        my @values = $cursor->fetch;
        if (@values) {
            $values[0] =~ s/\s+$//;
            print $cursor->last_fetched + 1, " $values[0]\n";
        } else {
            print "none\n";
        }
    }
} else {
    die "unknown mode $mode\n";
}
