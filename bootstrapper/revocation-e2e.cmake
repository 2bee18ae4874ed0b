# End to end: the real bootstrapper's revocation checks against chains,
# signatures and lists made by the openssl command line
# (e2e/make-revocation-pki.sh), served by the download server in the
# emulated Mac.
vantor_bootstrapper_download_e2e_test(NAME bootstrapper_revocation_e2e_test
  SOURCES e2e/revocation_test.cpp
  LIBS vantor_testpki
  LABELS e2e
  TIMEOUT 600)
