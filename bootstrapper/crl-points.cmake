# The address collection of the CRL distribution points
# (CrlDistributionPoints.h), over certificates the openssl command line makes
# at test time in every shape of the extension.
vantor_add_test(NAME crl_distribution_points_test
  SOURCES mac/CrlDistributionPoints_test.cpp
  LIBS bootstrapper_core vantor_testpki)
